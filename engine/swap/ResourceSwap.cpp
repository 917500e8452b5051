#include "swap/ResourceSwap.h"

#include "base/AnsiCase.h"
#include "base/Error.h"
#include "files/FileIo.h"
#include "form/FormFile.h"
#include "form/FormStream.h"
#include "swap/SwapPair.h"
#include "units/LazarusResources.h"

namespace quillbox {

namespace {

bool isFormData(const LazarusResource& resource)
{
    return resource.type.size() == 8 && occursFoldedAt("formdata", resource.type, 0);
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
    const std::string bytes = readFile(path);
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
