// properties: what the objects of each class store across forms, for writing property rules.

#include "Cli.h"
#include "CliMessages.h"
#include "FormFolders.h"
#include "Options.h"
#include "SwapReport.h"

#include "base/AnsiCase.h"
#include "base/Error.h"
#include "base/TextLines.h"
#include "rules/PropertyRules.h"
#include "swap/FormFileIo.h"

#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace quillbox::cli {

namespace {

constexpr Option propertiesOptions[] = {
    {"--class", "NAME", "only the objects of class NAME (letter case ignored)"},
    {"--json", {}, "write the survey as JSON"},
};

// The objects shown as examples of a property, at most.
constexpr std::size_t examplesShown = 3;

// What one class stores under one property name, summed over the forms read. count goes on rising
// after examples is full.
struct PropertySeen {
    std::string name;  // as first met
    std::size_t count = 0;
    std::vector<std::string> examples;  // "FORM: Form1.Panel1.Button1"
};

// One class across the forms read. An entry is made only when a stored property is met, so an
// object that stores none is not counted.
struct ClassSeen {
    std::string name;  // as first met
    std::set<std::string> objects;  // "FORM\nPATH", each object once
    std::map<std::string, PropertySeen> properties;  // by lowered name
};

void appendJsonArray(const std::vector<std::string>& values, std::string& out)
{
    out += '[';
    for (std::size_t k = 0; k < values.size(); ++k) {
        out += k ? ", " : "";
        appendJsonString(values[k], out);
    }
    out += ']';
}

// Builds the survey as indented JSON. The lowered names that key the maps only set the order; the
// spelling written is the one first met.
std::string asJson(const std::map<std::string, ClassSeen>& classes)
{
    std::string out = "{\n  \"classes\": [";
    bool firstClass = true;
    for (const auto& [key, seen] : classes) {
        out += firstClass ? "\n" : ",\n";
        firstClass = false;
        out += "    {\n      \"class\": ";
        appendJsonString(seen.name, out);
        out += ",\n      \"objects\": " + std::to_string(seen.objects.size()) + ",\n      \"properties\": [";
        bool first = true;
        for (const auto& [name, property] : seen.properties) {
            out += first ? "\n" : ",\n";
            first = false;
            out += "        {\"name\": ";
            appendJsonString(property.name, out);
            out += ", \"count\": " + std::to_string(property.count) + ", \"examples\": ";
            appendJsonArray(property.examples, out);
            out += "}";
        }
        // With no element written the bracket closes on the same line, as "[]"; otherwise it gets
        // a line of its own.
        out += first ? "]\n    }" : "\n      ]\n    }";
    }
    // The same choice for the outer list: when no class was met, the result is still valid JSON
    // with an empty array.
    out += firstClass ? "]\n}\n" : "\n  ]\n}\n";
    return out;
}

std::string asText(const std::map<std::string, ClassSeen>& classes)
{
    std::string out;
    for (const auto& [key, seen] : classes) {
        out += seen.name + " (" + std::to_string(seen.objects.size()) + " object(s))\n";
        // The longest property name of this class, so that its counts line up: with Left and
        // Caption it is 7, and Left is followed by 5 spaces, Caption by 2.
        std::size_t width = 0;
        for (const auto& [name, property] : seen.properties)
            width = std::max(width, property.name.size());
        for (const auto& [name, property] : seen.properties) {
            out += "  " + property.name + std::string(width + 2 - property.name.size(), ' ')
                + std::to_string(property.count);
            for (std::size_t k = 0; k < property.examples.size(); ++k)
                out += (k ? ", " : "  ") + property.examples[k];
            out += "\n";
        }
    }
    return out;
}

// Writes text to stream; a write that fails is the command's failure.
void writeOut(std::FILE* stream, const std::string& text)
{
    if (std::fwrite(text.data(), 1, text.size(), stream) != text.size() || std::fflush(stream) != 0)
        fail(msg::streamWriteError);
}

} // namespace

// Gathers the properties of the forms into classes, then prints them in one go at the end. A form
// that fails is reported on standard error and the next one is read, so the survey still comes
// out, with exit status 1.
int properties(const Arguments& args)
{
    const ParsedArguments parsed = parseArguments(args, propertiesOptions);
    if (parsed.operands.empty())
        throw UsageError{"no form files or folders given"};
    const auto classNames = parsed.values("--class");
    // When --class is given more than once, the last one counts. An empty string stands for no
    // filter.
    const std::string only = classNames.empty() ? std::string() : ansiLower(classNames.back());
    std::map<std::string, ClassSeen> classes;
    std::size_t failed = 0;
    for (const auto& path : collectFormFiles(parsed.operands)) {
        try {
            const FormFile form = loadFormFile(path);
            const std::string text = form.text ? form.bytesRead() : joinLinesCrLf(form.lines);
            forEachStoredProperty(text, [&](const StoredProperty& property) {
                const std::string key = ansiLower(property.className);
                // Returns from the callback only, so the walk goes on with the next property. It
                // comes before classes[key], which would add an empty entry for each class passed
                // over.
                if (!only.empty() && key != only)
                    return;
                ClassSeen& seen = classes[key];
                if (seen.name.empty())
                    seen.name = property.className;
                // Done for each property, so an object is inserted as often as it stores
                // properties and the set keeps it once: a Button1 with Caption and Left adds 1 to
                // the objects and 1 to each property's count. The form's path keeps objects of the
                // same name in two forms apart.
                seen.objects.insert(path + "\n" + std::string(property.objectPath));
                PropertySeen& stored = seen.properties[ansiLower(property.name)];
                if (stored.name.empty())
                    stored.name = property.name;
                ++stored.count;
                if (stored.examples.size() < examplesShown)
                    stored.examples.push_back(path + ": " + std::string(property.objectPath));
            });
        } catch (const Error& e) {
            ++failed;
            printShown(stderr, failureText(e, path));
        }
    }
    // Outside the try block: a failed write is not counted as a failed form but ends the command,
    // and runCommandLine reports it.
    writeOut(stdout, parsed.has("--json") ? asJson(classes) : asText(classes));
    return failed ? 1 : 0;
}

const Command propertiesCommand{"properties", "FORM|FOLDER...",
                                "lists the properties the objects of each class store, with counts and examples",
                                propertiesOptions, properties};

} // namespace quillbox::cli
