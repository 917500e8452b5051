#include "swap/ResourceSwap.h"

#include "base/Error.h"
#include "base/SameName.h"
#include "files/FileIo.h"
#include "form/FormFile.h"
#include "form/FormStream.h"
#include "swap/SwapPair.h"
#include "units/LazarusResources.h"

namespace quillbox {

namespace {

bool isFormData(const LazarusResource& resource)
{
    return isSameName(resource.type, "FORMDATA");
}

// The resources of a resource file's text, or the failure that names it.
std::vector<LazarusResource> resourcesOf(std::string_view text, const std::string& path)
{
    auto resources = lazarusResourcesOf(text);
    if (!resources)
        fail(msg::invalidLazarusResources, path);
    return std::move(*resources);
}

// A resource's form stream (TPF0...) as a form file loads it: behind a resource header of its own.
FormFile formOfStream(const std::string& stream)
{
    if (stream.compare(0, form::signature.size(), form::signature) != 0)
        fail(msg::invalidStreamFormat);
    std::string file;
    const std::size_t sizeField = form::appendResourceHeader(file, "FORMDATA");
    form::patchResourceHeader(file, sizeField, stream.size());
    file += stream;
    return formFileFromBytes(std::move(file));
}

// The form stream of a binary form file, its resource header taken off.
std::string streamOfForm(const FormFile& form)
{
    const std::string file = formFileBytes(form);
    return file.substr(form::formStreamStart(file) - form::signature.size());
}

// The class name of a form stream's root object: after the signature, an optional flags byte (with the child
// position it may bring) and then a short string. Empty where the stream is too short to hold it.
std::string_view rootClassOfStream(std::string_view stream)
{
    std::size_t at = form::signature.size();
    if (at >= stream.size())
        return {};
    auto first = static_cast<unsigned char>(stream[at++]);
    if (first >= form::objectFlagsMark) {
        if ((first & form::flagChildPosition) && at < stream.size()) {
            const auto code = static_cast<unsigned char>(stream[at++]);
            at += code == form::codeInt8 ? 1 : code == form::codeInt16 ? 2 : 4;
        }
        if (at >= stream.size())
            return {};
        first = static_cast<unsigned char>(stream[at++]);
    }
    return at + first <= stream.size() ? stream.substr(at, first) : std::string_view{};
}

// The resource's name literal as the swapped form needs it: the form's class, if the pairs renamed it and the
// resource was named after it (the form is found at start-up by its class's name), else as it stands.
std::string_view nameAfterSwap(const LazarusResource& resource, std::string_view streamBefore, std::string_view streamAfter)
{
    const std::string_view before = rootClassOfStream(streamBefore);
    const std::string_view after = rootClassOfStream(streamAfter);
    if (before.empty() || after.empty() || after == before || !isSameName(resource.name, before))
        return {};
    return after;
}

} // namespace

ResourceSwapped swapLazarusResources(LineBuffer& lines, TextLinePass& pass, const std::vector<ClassRules>& rules,
                                 const std::string& path)
{
    const std::string& bytes = lines.textAsRead();
    const std::string_view text = textBeforeCtrlZ(bytes);
    std::string swapped;
    std::size_t copied = 0;
    std::size_t changedLines = 0;
    bool changedAny = false;
    concerning(path, [&] {
        for (const LazarusResource& resource : resourcesOf(text, path)) {
            if (!isFormData(resource))
                continue;
            FormFile form = formOfStream(resource.data);
            std::vector<std::size_t> counts;
            const bool rulesChanged = applyRulesToForm(form, rules, path, counts);
            const std::size_t changed = pass.run(form.lines, isUtf8Text(form.bytesRead()));
            if (changed == 0 && !rulesChanged)
                continue;
            const std::string stream = streamOfForm(form);
            if (stream == resource.data)
                continue;
            changedLines += changed;
            changedAny = true;
            if (const std::string_view name = nameAfterSwap(resource, resource.data, stream); !name.empty()) {
                swapped.append(text, copied, resource.nameBegin - copied);
                swapped += encodePascalLiteral(name, LiteralLayout{});
                copied = resource.nameEnd;
            }
            swapped.append(text, copied, resource.literalBegin - copied);
            swapped += encodePascalLiteral(stream, literalLayoutOf(text, resource.literalBegin, resource.literalEnd));
            copied = resource.literalEnd;
        }
    });
    if (!changedAny)
        return {};
    swapped.append(text, copied);
    const std::size_t end = swapped.size();
    swapped.append(bytes, text.size());
    lines = LineBuffer(std::move(swapped), 0, end);
    return {changedLines, true};
}

void checkLazarusResourcesLoad(const std::string& path, const std::vector<ClassRules>& rules)
{
    checkLazarusResources(readFile(path), path, rules);
}

void checkLazarusResources(const std::string& bytes, const std::string& path, const std::vector<ClassRules>& rules)
{
    concerning(path, [&] {
        for (const LazarusResource& resource : resourcesOf(textBeforeCtrlZ(bytes), path)) {
            if (!isFormData(resource))
                continue;
            FormFile form = formOfStream(resource.data);
            std::vector<std::size_t> counts;
            applyRulesToForm(form, rules, path, counts);
        }
    });
}

} // namespace quillbox
