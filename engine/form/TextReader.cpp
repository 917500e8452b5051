// Text form to binary form file: the text reader with the handler that writes the stream, or with the one that
// only counts its bytes to check a text without building anything.

#include "form/Conversions.h"
#include "form/StreamWriter.h"
#include "form/TextReader.h"

namespace quillbox {

void ConvertTextToForm(std::string_view input, std::string& output, RestOfText rest)
{
    form::convertInto(output, input.size() / 2, [&] {
        form::OutputBuffer buffer(output);
        form::BasicByteWriter<form::OutputBuffer> bytes(buffer);
        form::StreamWriter writer(bytes);
        form::readTextForm(input, writer, rest);
        buffer.finish();
    });
}

namespace {

// The stream of a text read whole or in chunks, into sink as it is made.
template <typename Input>
void convertTextInto(Input& input, ByteSink& sink, RestOfText rest)
{
    withOutOfMemoryReported([&] {
        std::string window;
        form::OutputBuffer buffer(window, sink, form::Draining::Written);
        form::BasicByteWriter<form::OutputBuffer> bytes(buffer);
        form::StreamWriter writer(bytes);
        form::readTextForm(input, writer, rest);
        buffer.finish();
    });
}

} // namespace

void ConvertTextToForm(std::string_view input, ByteSink& sink, RestOfText rest)
{
    convertTextInto(input, sink, rest);
}

void ConvertTextToForm(ChunkedInput& input, ByteSink& sink, RestOfText rest)
{
    convertTextInto(input, sink, rest);
}

void checkTextForm(std::string_view input)
{
    withOutOfMemoryReported([&] {
        form::StreamSize size;
        form::readTextForm(input, size);
    });
}

} // namespace quillbox
