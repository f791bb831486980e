// The findings as a SARIF 2.1.0 log, the form that code scanning takes. It
// has one result per finding, and a rule for each entry of the rule table.
// Each result is located by its port's source range. It is fingerprinted by
// its key, so that an alert stays the same alert when lines move.
#pragma once

#include "lint/messages.h"
#include "utils/file_utils.h"

#include <cstdint>
#include <cstdio>

namespace {
namespace lint {

// Appends `text` to `json` as a JSON string. The text is UTF-8 (as the
// reports are JSON): only quotes, backslashes and control characters need
// escapes.
inline void append_json_string(std::string_view text, std::string &json)
{
	json += '"';
	// Runs of characters that need no escape go in whole.
	size_t plain = 0;
	while (plain < text.size() && text[plain] != '"' && text[plain] != '\\' &&
	       static_cast<unsigned char>(text[plain]) >= 0x20)
		plain++;
	json.append(text.data(), plain);
	for (char c : text.substr(plain)) {
		switch (c) {
		case '"':
			json += "\\\"";
			break;
		case '\\':
			json += "\\\\";
			break;
		case '\n':
			json += "\\n";
			break;
		case '\t':
			json += "\\t";
			break;
		default:
			if (static_cast<unsigned char>(c) < 0x20) {
				char escape[8];
				snprintf(escape, sizeof escape, "\\u%04x", c);
				json += escape;
			} else {
				json += c;
			}
		}
	}
	json += '"';
}

// A 64-bit FNV-1a hash, as sixteen hex digits: a fingerprint that depends on
// the text alone.
inline std::string fingerprint(std::string_view text)
{
	uint64_t hash = 14695981039346656037ull;
	for (char c : text) {
		hash ^= static_cast<unsigned char>(c);
		hash *= 1099511628211ull;
	}
	char hex[17];
	snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(hash));
	return hex;
}

// A path as the path of a URI: its bytes but unreserved ones and "/" as %XX,
// and ":" too unless `colon` (which a relative reference must escape, as it
// would read as a scheme).
inline void append_uri_path(std::string_view path, std::string &uri, bool colon = false)
{
	for (char c : path) {
		const unsigned char byte = static_cast<unsigned char>(c);
		if (std::isalnum(byte) || c == '-' || c == '.' || c == '_' || c == '~' || c == '/' || (colon && c == ':')) {
			uri += c;
		} else {
			char escape[4];
			snprintf(escape, sizeof escape, "%%%02X", byte);
			uri += escape;
		}
	}
}

// The log, written to its file as its results are added. The file replaces
// an earlier one only once committed (ReportFile). It holds at most `limit`
// results, the first ones added.
struct SarifLog {
	// `files` numbers the source files that the results name.
	SarifLog(const std::string &path, std::string folder, size_t limit, const std::string &version, SourceFiles &files)
	    : folder(std::move(folder)), limit(limit), file(path), files(files)
	{
		write_head(version);
	}

	// Adds a result that result_of made, while there is room.
	void add_result(std::string_view result)
	{
		found++;
		if (results_written == limit)
			return;
		if (results_written++)
			file.write(",");
		file.write(result);
	}

	// The result of `finding` as the log's text. `message` is its text, as
	// append_message makes it. A finding that a comment in the source
	// waives carries an inSource suppression, which code scanning shows as
	// dismissed.
	const std::string &result_of(const Finding &finding, std::string_view message, bool waived_in_source)
	{
		std::string &result = chunk;
		result.clear();
		result += "{\"ruleId\":\"";
		result += rule_id(finding.rule);
		result += "\",\"ruleIndex\":";
		result += std::to_string(int(finding.rule));
		result += ",\"level\":\"warning\",\"message\":{\"text\":";
		append_json_string(message, result);
		result += "}";
		append_location(finding);
		append_related_location(finding);
		// The finding's own fingerprint, and GitHub's, which its upload
		// would otherwise take from the text around the line: both from the
		// key, so that they stay when lines move.
		const std::string hash = fingerprint(finding.key());
		result += ",\"partialFingerprints\":{\"qlxFindingKey/v1\":\"";
		result += hash;
		result += "\",\"primaryLocationLineHash\":\"";
		result += hash;
		result += ":1\"}";
		if (waived_in_source)
			result += ",\"suppressions\":[{\"kind\":\"inSource\"}]";
		result += "}";
		return result;
	}

	// Whether results had to be left out past the limit.
	bool truncated() const { return found > results_written; }

	// What the log says when results were left out.
	std::string truncation_notice() const
	{
		return "SARIF log: " + std::to_string(found) + " results, of which the first " + std::to_string(limit) +
		       " are written, the limit (-sarif-limit; GitHub's code scanning takes at most 25000 in one run)";
	}

	// Completes the log's text; the file is then to be committed (see
	// ReportFile).
	ReportFile &complete()
	{
		std::string tail = "],\"invocations\":[{\"executionSuccessful\":true";
		if (truncated()) {
			tail += ",\"toolExecutionNotifications\":[{\"level\":\"warning\",\"message\":{\"text\":";
			append_json_string(truncation_notice(), tail);
			tail += "}}]";
		}
		tail += "}]}]}";
		file.write(tail);
		return file;
	}

private:
	std::string folder; // the folder the run started in: %SRCROOT%
	size_t limit;
	size_t found = 0, results_written = 0;
	ReportFile file;
	std::string chunk; // the result being written
	std::string note;  // the text of its related location
	SourceFiles &files;
	ByFile<std::string> uris; // the artifactLocation of each source file, "" until made

	// The log up to its results: the tool with its rules, and %SRCROOT%.
	void write_head(const std::string &version)
	{
		std::string json = "{\"$schema\":\"https://docs.oasis-open.org/sarif/sarif/v2.1.0/errata01/os/schemas/"
		                   "sarif-schema-2.1.0.json\",\"version\":\"2.1.0\",\"runs\":[{\"tool\":{\"driver\":{"
		                   "\"name\":\"qlx_unconnected_ports_lint\",\"version\":";
		append_json_string(version, json);
		json += ",\"semanticVersion\":";
		append_json_string(version, json);
		json += ",\"rules\":[";
		for (const RuleFacts &facts : rule_table) {
			const RuleHelp &help = facts.help;
			json += &facts == rule_table ? "{" : ",{";
			json += "\"id\":\"" + std::string(facts.id) + "\",\"name\":\"" + help.name + "\",";
			json += "\"shortDescription\":{\"text\":";
			append_json_string(help.short_description, json);
			json += "},\"fullDescription\":{\"text\":";
			append_json_string(help.full_description, json);
			json += "},\"help\":{\"text\":";
			append_json_string(std::string(help.full_description) + " " + help.help +
			                     " To accept a finding, list its key in the baseline (qlx_unconnected_ports_lint "
			                     "-write-baseline, then -baseline), with a reason after it.",
			                   json);
			json += ",\"markdown\":";
			append_json_string("**" + std::string(help.short_description) + "**\n\n" + help.full_description +
			                     "\n\n**To fix it:** " + help.help +
			                     "\n\n**To accept it:** list its key in the baseline "
			                     "(`qlx_unconnected_ports_lint -write-baseline`, then `-baseline`), with a reason "
			                     "after it.",
			                   json);
			json += "},\"defaultConfiguration\":{\"level\":\"warning\"},\"properties\":{\"tags\":[\"hdl\","
			        "\"connectivity\"],\"precision\":\"high\",\"problem.severity\":\"warning\"}}";
		}
		json += "]}},\"originalUriBaseIds\":{\"%SRCROOT%\":{\"uri\":";
		std::string root = "file://";
		append_uri_path(folder + (folder.size() > 1 ? "/" : ""), root, true);
		append_json_string(root, json);
		json += "}},\"results\":[";
		file.write(json);
	}

	// The port's source range: its file relative to %SRCROOT% where it lies
	// below it, else as a file URI. A port without a usable one gets no
	// physical location, only the logical one of its module and name; so
	// does a port of a parameter set besides its physical one, as the
	// module's whole name, which its message may shorten.
	void append_location(const Finding &finding)
	{
		std::string &result = chunk;
		const SourceRange &location = finding.location();
		result += ",\"locations\":[{";
		if (location.usable())
			append_physical_location(location);
		if (!location.usable() || !finding.module_name->parameter_ends.empty()) {
			// The names as the messages give them, the module's whole.
			std::string port, qualified;
			append_printable(finding.port->name, port);
			append_printable(finding.module_name->name, qualified);
			qualified += "." + port;
			if (location.usable())
				result += ",";
			result += "\"logicalLocations\":[{\"name\":";
			append_json_string(port, result);
			result += ",\"fullyQualifiedName\":";
			append_json_string(qualified, result);
			result += ",\"kind\":\"member\"}]";
		}
		result += "}]";
	}

	// A result's related location: the port where the chain of a finding of
	// a flattened kind ends, with the text of the note that follows its
	// message.
	void append_related_location(const Finding &finding)
	{
		const SourceRange *end = chain_end(finding);
		if (end == nullptr)
			return;
		std::string &result = chunk;
		note.clear();
		append_chain_end(finding, note);
		result += ",\"relatedLocations\":[{\"id\":0,\"message\":{\"text\":";
		append_json_string(note, result);
		result += "},";
		append_physical_location(*end);
		result += "}]";
	}

	// "physicalLocation": ... of a usable location.
	void append_physical_location(const SourceRange &location)
	{
		std::string &result = chunk;
		std::string &uri = uris[files.id_of(location.file)];
		if (uri.empty())
			uri = artifact_location(location.file);
		result += "\"physicalLocation\":{\"artifactLocation\":";
		result += uri;
		result += ",\"region\":{\"startLine\":";
		result += std::to_string(location.line);
		result += ",\"startColumn\":";
		result += std::to_string(location.column);
		if (location.end_line >= location.line && location.end_column >= 1 &&
		    (location.end_line > location.line || location.end_column >= location.column)) {
			result += ",\"endLine\":";
			result += std::to_string(location.end_line);
			result += ",\"endColumn\":";
			result += std::to_string(location.end_column);
		}
		result += "}}";
	}

	std::string artifact_location(const std::string &file) const
	{
		std::string uri, json;
		if (is_windows_path(file)) {
			std::string path = file;
			for (char &c : path)
				if (c == '\\')
					c = '/';
			uri = path.compare(0, 2, "//") == 0 ? "file:" : "file:///";
			append_uri_path(path, uri, true);
			append_json_string(uri, json);
			return "{\"uri\":" + json + "}";
		}
		const std::string shown = shown_path(file, folder);
		if (shown[0] == '/') {
			uri = "file://";
			append_uri_path(shown, uri, true);
			append_json_string(uri, json);
			return "{\"uri\":" + json + "}";
		}
		append_uri_path(shown, uri);
		append_json_string(uri, json);
		return "{\"uri\":" + json + ",\"uriBaseId\":\"%SRCROOT%\"}";
	}
};

} // namespace lint
} // namespace
