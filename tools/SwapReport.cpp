/*
 * Turns the report of a run into indented JSON text. toJson() builds one string through a
 * JsonWriter, which places the separators and indents, while the write functions each add one part
 * in the order the output has them. Levels are passed by hand, two blanks for each, and every
 * open() needs a close() with the matching bracket and the same level. The totals by kind are
 * added up from the file and source results as the text is made.
 */
#include "SwapReport.h"

namespace quillbox::cli {

void appendJsonString(std::string_view text, std::string& out)
{
    constexpr char hex[] = "0123456789abcdef";
    out += '"';
    for (const char c : text) {
        // char may be signed, and bytes of 128 and above would then be negative: the range test
        // and the shift below need the unsigned value.
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c == '\t') {
            out += "\\t";
        } else if (byte < 0x20 || byte >= 0x7F) {
            out += "\\u00";
            out += hex[byte >> 4];
            out += hex[byte & 15u];
        } else {
            out += c;
        }
    }
    out += '"';
}

namespace {

// Appends to a string it does not own, which must outlive it. first_ tells whether the innermost
// open bracket is still empty. One flag does without a stack, because a bracket just closed is
// itself an item of the one around it, which therefore is not empty.
class JsonWriter {
public:
    explicit JsonWriter(std::string& out) : out_(out) {}

    void key(std::string_view name, int level)
    {
        // The separator goes before an item rather than after it, so no comma is left behind the
        // last one.
        out_ += first_ ? "\n" : ",\n";
        first_ = false;
        out_.append(static_cast<std::size_t>(2 * level), ' ');
        appendJsonString(name, out_);
        out_ += ": ";
    }
    void string(std::string_view name, std::string_view value, int level)
    {
        key(name, level);
        appendJsonString(value, out_);
    }
    // An empty value is written as null, so a reader sees that there is no backup or no failed
    // form instead of a blank path.
    void pathOrNull(std::string_view name, const std::string& value, int level)
    {
        key(name, level);
        if (value.empty())
            out_ += "null";
        else
            appendJsonString(value, out_);
    }
    void number(std::string_view name, std::size_t value, int level)
    {
        key(name, level);
        out_ += std::to_string(value);
    }
    void boolean(std::string_view name, bool value, int level)
    {
        key(name, level);
        out_ += value ? "true" : "false";
    }
    // A string as an element of an array.
    void element(std::string_view value, int level)
    {
        out_ += first_ ? "\n" : ",\n";
        first_ = false;
        out_.append(static_cast<std::size_t>(2 * level), ' ');
        appendJsonString(value, out_);
    }
    // Opens an object or array, as a member (with name) or as an element; close with close().
    void open(char bracket, std::string_view name, int level)
    {
        // An array element has no key, and an empty name stands for that; a member must therefore
        // have a name that is not empty. For a member, key() writes the separator.
        if (name.empty()) {
            out_ += first_ ? "\n" : ",\n";
            out_.append(static_cast<std::size_t>(2 * level), ' ');
        } else {
            key(name, level);
        }
        out_ += bracket;
        // Set only after the separator is written: from here on the flag speaks of the new
        // bracket, which holds nothing yet.
        first_ = true;
    }
    void close(char bracket, int level)
    {
        // With nothing inside, the bracket closes right where it opened, so an empty array is
        // written as [] on one line.
        if (!first_) {
            out_ += '\n';
            out_.append(static_cast<std::size_t>(2 * level), ' ');
        }
        out_ += bracket;
        // What was just closed counts as an item of the bracket around it, so the next item there
        // gets a comma.
        first_ = false;
    }

private:
    std::string& out_;
    bool first_ = true;
};

// An array of strings as a member.
void writeStrings(JsonWriter& json, std::string_view name, const std::vector<std::string>& values, int level)
{
    json.open('[', name, level);
    for (const auto& value : values)
        json.element(value, level + 1);
    json.close(']', level);
}

void writePairs(JsonWriter& json, const Lines& srcNames, const Lines& dstNames)
{
    json.open('[', "pairs", 1);
    // Stops at the end of the shorter list, so a name without its partner is left out.
    for (std::size_t k = 0; k < srcNames.size() && k < dstNames.size(); ++k) {
        json.open('{', {}, 2);
        json.string("source", srcNames[k], 3);
        json.string("destination", dstNames[k], 3);
        json.close('}', 2);
    }
    json.close(']', 1);
}

// A form's unit and a source are told alike; only a form's unit can be shared with an earlier form.
enum class UnitOf { Form, Sources };

void writeUnit(JsonWriter& json, const UnitFileResult& unit, int depth, UnitOf of)
{
    json.open('{', {}, depth);
    json.string("path", unit.path, depth + 1);
    json.number("changedLines", unit.changedLines, depth + 1);
    json.pathOrNull("backup", unit.backupPath, depth + 1);
    json.boolean("written", unit.written, depth + 1);
    if (of == UnitOf::Form)
        json.boolean("sharedWithEarlierForm", unit.sharedWithEarlierForm, depth + 1);
    writeStrings(json, "usesAdded", unit.unitsAdded, depth + 1);
    json.close('}', depth);
}

void writeRuleCounts(JsonWriter& json, const std::vector<std::pair<std::string, std::string>>& rules,
                     const SwapFileResult& file)
{
    json.open('[', "propertyRules", 3);
    for (std::size_t r = 0; r < rules.size(); ++r) {
        json.open('{', {}, 4);
        json.string("class", rules[r].first, 5);
        json.string("rule", rules[r].second, 5);
        // Counts belong to rules by position. A file with fewer counts than there are rules gets 0
        // for the rest.
        json.number("count", r < file.ruleCounts.size() ? file.ruleCounts[r] : 0, 5);
        json.close('}', 4);
    }
    json.close(']', 3);
}

void writeFile(JsonWriter& json, const SwapFileResult& file,
               const std::vector<std::pair<std::string, std::string>>& rules)
{
    json.open('{', {}, 2);
    json.string("form", file.formPath, 3);
    json.string("format", file.textForm ? "text" : "binary", 3);
    json.number("formChangedLines", file.formChangedLines, 3);
    json.pathOrNull("formBackup", file.formBackupPath, 3);
    json.boolean("formWritten", file.formWritten, 3);
    json.open('[', "units", 3);
    for (const auto& unit : file.units)
        writeUnit(json, unit, 4, UnitOf::Form);
    json.close(']', 3);
    // Without rules in the run the member is left out, not written as an empty array.
    if (!rules.empty())
        writeRuleCounts(json, rules, file);
    json.close('}', 2);
}

void writeSources(JsonWriter& json, const std::vector<UnitFileResult>& sources)
{
    json.open('[', "sources", 1);
    for (const auto& source : sources)
        writeUnit(json, source, 2, UnitOf::Sources);
    json.close(']', 1);
}

void writeSkipped(JsonWriter& json, const std::vector<SkippedForm>& skipped)
{
    json.open('[', "skipped", 1);
    for (const auto& form : skipped) {
        json.open('{', {}, 2);
        json.string("form", form.formPath, 3);
        json.string("reason", form.reason, 3);
        json.close('}', 2);
    }
    json.close(']', 1);
}

// Sums over the results as they stand; whether the run was a dry one is looked at in
// writeTotals().
struct FileTotals {
    std::size_t formLines = 0;
    std::size_t unitLines = 0;
    std::size_t sourceLines = 0;
    std::size_t written = 0;
    std::size_t backupsWritten = 0;
};

FileTotals totalsOf(const std::vector<SwapFileResult>& files, const std::vector<UnitFileResult>& sources)
{
    FileTotals totals;
    for (const auto& source : sources) {
        totals.sourceLines += source.changedLines;
        totals.written += source.written ? 1u : 0u;
        totals.backupsWritten += source.backupPath.empty() ? 0u : 1u;
    }
    for (const auto& file : files) {
        // A backup is counted by its path not being empty, each file on its own: a form and two
        // units with a backup each add 3.
        for (const auto& unit : file.units) {
            if (!unit.backupPath.empty())
                ++totals.backupsWritten;
        }
        totals.formLines += file.formChangedLines;
        totals.unitLines += file.unitChangedLines();
        totals.written += file.filesWritten();
        if (!file.formBackupPath.empty())
            ++totals.backupsWritten;
    }
    return totals;
}

void writeTotals(JsonWriter& json, const SwapReport& report)
{
    const FileTotals totals = totalsOf(report.files, report.sources);
    json.open('{', "totals", 1);
    json.number("formsFound", report.formsFound, 2);
    json.number("formsSkipped", report.skipped.size(), 2);
    json.number("formsSwapped", report.files.size(), 2);
    // Forms and units written (files in which nothing was replaced are not); backups on their own.
    json.number("filesWritten", report.dryRun ? 0 : totals.written, 2);
    // In a dry run both file counts are given as 0 whatever the results hold, while the changed
    // lines below are still told.
    json.number("backupsWritten", report.dryRun ? 0 : totals.backupsWritten, 2);
    json.number("formChangedLines", totals.formLines, 2);
    json.number("unitChangedLines", totals.unitLines, 2);
    if (report.sourcesSwapped)
        json.number("sourceChangedLines", totals.sourceLines, 2);
    // The count the report carries, not a sum of the figures above.
    json.number("changedLines", static_cast<std::size_t>(report.changedLines), 2);
    json.close('}', 1);
}

void writeOutcome(JsonWriter& json, const SwapReport& report, std::string& out)
{
    // An interruption is tested first, so it decides the result even when a failure is set as
    // well.
    json.string("result", report.interrupted ? "interrupted" : report.failure ? "failed" : "ok", 1);
    // The value is a string or null, so only the key goes through the writer. The value is
    // appended to out directly, which must be the very string the writer appends to.
    json.key("error", 1);
    if (report.failure)
        appendJsonString(*report.failure, out);
    else
        out += "null";
    // Without a failure this is null, even if failedForm holds a path.
    json.pathOrNull("failedForm", report.failure ? report.failedForm : std::string(), 1);
}

} // namespace

std::string SwapReport::toJson() const
{
    // The outer brace is put in by hand, as open() would start a new line before it. A new writer
    // begins as if a bracket had just been opened, so the first member gets no comma.
    std::string out = "{";
    JsonWriter json(out);
    json.boolean("dryRun", dryRun, 1);
    json.boolean("backups", backups, 1);
    json.boolean("wholeWord", wholeWord, 1);
    writePairs(json, srcNames, dstNames);
    writeStrings(json, "warnings", warnings, 1);
    json.open('[', "files", 1);
    for (const auto& file : files)
        writeFile(json, file, rules);
    json.close(']', 1);
    // Present whenever sources were swapped, even if the list is empty, so a reader can tell that
    // none were found from a run that did not look for them.
    if (sourcesSwapped)
        writeSources(json, sources);
    writeSkipped(json, skipped);
    writeTotals(json, *this);
    writeOutcome(json, *this, out);
    json.close('}', 0);
    out += '\n';
    return out;
}

} // namespace quillbox::cli
