// The findings as messages that editors and CI logs read, in the GNU form
//   FILE:LINE:COLUMN: warning: MESSAGE [RULE]
// and the paths they name.
#pragma once

#include "lint/findings.h"
#include "lint/source_files.h"

#include <optional>

#include <unistd.h>

namespace {
namespace lint {

// Whether a path is a Windows one: one that starts with a drive ("C:\a.v",
// "D:/a.v") or is a UNC path ("\\server\share\a.v"). Messages show it as
// it stands. Any other path is a POSIX one, whose backslashes are characters
// of its names ("back\slash.v").
inline bool is_windows_path(std::string_view path)
{
	if (path.size() >= 3 && std::isalpha(static_cast<unsigned char>(path[0])) && path[1] == ':' &&
	    (path[2] == '/' || path[2] == '\\'))
		return true;
	return path.size() >= 3 && path[0] == '\\' && path[1] == '\\' && path[2] != '\\';
}

// How messages name a source file: relative to `folder` (the folder the run
// started in) when it lies below it, else absolute; a relative path is taken
// from that folder, as Yosys took it; a Windows path as it stands. `folder`
// is a normal path (normal_path).
inline std::string shown_path(const std::string &file, const std::string &folder)
{
	if (file.empty() || is_windows_path(file))
		return file;
	const std::string path = normal_path(file[0] == '/' ? file : folder + "/" + file);
	if (path == folder)
		return ".";
	if (folder == "/")
		return path.substr(1);
	if (path.compare(0, folder.size(), folder) == 0 && path[folder.size()] == '/')
		return path.substr(folder.size() + 1);
	return path;
}

// Appends how a port on a finding's chain is named: 'x' of 'top.u1.u2'.
inline void append_hop(const Finding &finding, const ChainHop &hop, std::string &text)
{
	text += "'";
	append_printable(hop.port, text);
	text += "' of '";
	append_printable(finding.chain_base(), text);
	if (!hop.instance.empty()) {
		text += ".";
		append_printable(hop.instance, text);
	}
	text += "'";
}

// Appends a chain as a flattened finding's message gives it: " through 'b'
// of 'top.u1' by 'x' of 'top.u1.u2'", two hops at most, then "…" and the
// last; where `short_form`, the last one alone. Where the net ends at more
// ports than the last, " and N more".
inline void append_chain(const Finding &finding, const char *last_word, bool short_form, std::string &text)
{
	const std::vector<ChainHop> &hops = finding.chain->hops;
	if (!short_form && hops.size() > 1) {
		text += " through ";
		append_hop(finding, hops[0], text);
		if (hops.size() > 2)
			text += " \u2026";
	}
	text += " ";
	text += last_word;
	text += " ";
	append_hop(finding, hops.back(), text);
	if (finding.chain->ends > 1)
		text += " and " + std::to_string(finding.chain->ends - 1) + " more";
}

// Where a flattened finding's chain ends: the location of its last port,
// which the note after the finding's message and its SARIF result's
// related location give; null where the finding has no chain or the port
// no usable location.
inline const SourceRange *chain_end(const Finding &finding)
{
	if (finding.chain == nullptr || finding.chain->hops.empty() || !finding.chain->hops.back().location->usable())
		return nullptr;
	return finding.chain->hops.back().location;
}

// What the note says of that port: "'b' of 'top.u1' is never read". The
// words are the finding's rule's, not those of the port's direction: a net
// that an input reaches may end at an output.
inline void append_chain_end(const Finding &finding, std::string &text)
{
	append_hop(finding, finding.chain->hops.back(), text);
	text += ' ';
	text += facts_of(finding.rule).wording.chain_end;
}

// The most characters that a message's text has, where its names allow:
// the MESSAGE between "warning: " and " [RULE]", which is the SARIF
// result's text too, and the same wherever the run starts (unlike the
// path before it). Characters as a terminal shows them: UTF-8 code points,
// and a control character's \xHH four.
const size_t longest_message = 200;

namespace message_detail {

// How much of its parts a message gives.
struct Shape {
	bool short_chain = false;           // the chain's last port alone
	bool without_chain = false;         // no port of the chain (the note names its end)
	size_t shown_instances = 3;         // the first ones, then "and N more"
	size_t shown_parameters = SIZE_MAX; // the module's first parameters, then "…"
};

// The characters of text as append_printable writes it.
inline size_t shown_characters(std::string_view text)
{
	size_t count = 0;
	for (char c : text)
		count += is_control(c) ? 4 : (static_cast<unsigned char>(c) & 0xc0) != 0x80;
	return count;
}

// The characters that the ellipsis and the bracket after the first
// parameters add: ", …)", or " (…)" after the base name alone.
const size_t parameters_cut = 4;

// Appends a module's name with its first `shown` parameters.
inline void append_module_name(const DesignerName &name, size_t shown, std::string &text)
{
	if (shown >= name.parameter_ends.size()) {
		append_printable(name.name, text);
		return;
	}
	append_printable(std::string_view(name.name).substr(0, shown ? name.parameter_ends[shown - 1] : name.base_size),
	                 text);
	text += shown ? ", \u2026)" : " (\u2026)";
}

// How many of a module's first parameters fit in `room` characters with
// the ellipsis; none where not even the base name fits.
inline size_t parameters_that_fit(const DesignerName &name, size_t room)
{
	const std::string_view text = name.name;
	size_t length = shown_characters(text.substr(0, name.base_size)) + parameters_cut;
	size_t shown = 0;
	for (size_t end = name.base_size; shown + 1 < name.parameter_ends.size(); shown++) {
		length += shown_characters(text.substr(end, name.parameter_ends[shown] - end));
		if (length > room)
			break;
		end = name.parameter_ends[shown];
	}
	return shown;
}

inline void append_message(const Finding &finding, const Shape &shape, std::string &text)
{
	text += finding.input() && finding.output() ? "inout '" : finding.input() ? "input '" : "output '";
	append_printable(finding.port->name, text);
	text += finding.bits.after_name();
	text += "' of module '";
	append_module_name(*finding.module_name, shape.shown_parameters, text);
	text += "' ";
	// The rule's words; a flattened kind's, with or without the ports of
	// its chain.
	const RuleFacts &facts = facts_of(finding.rule);
	const RuleWording &wording = facts.wording;
	text += wording.finding;
	if (facts.flattened) {
		if (finding.chain != nullptr && finding.chain->tied) {
			text += wording.tied;
		} else if (finding.chain == nullptr || shape.without_chain) {
			text += wording.unchained;
		} else {
			text += wording.chained;
			append_chain(finding, wording.last_word, shape.short_chain, text);
			text += finding.chain->ends > 1 ? wording.end_of_more : wording.end_of_one;
		}
	}
	// Where the module is used, so that a designer can tell which
	// instantiation leaves the port unconnected.
	const std::vector<std::string> &instances = *finding.instances;
	if (!instances.empty()) {
		text += " (in ";
		for (size_t i = 0; i < instances.size() && i < shape.shown_instances; i++) {
			text += i ? ", '" : "'";
			append_printable(instances[i], text);
			text += "'";
		}
		if (instances.size() > shape.shown_instances)
			text += " and " + std::to_string(instances.size() - shape.shown_instances) + " more";
		text += ")";
	}
}

} // namespace message_detail

// Appends the text of a finding's message, without its location and rule,
// to `text`. It names at most three instances. It has no more than
// longest_message characters where shortening it can make it so. It is
// shortened in this order, each step only where the one before was not
// enough:
// - a flattened kind's chain to its last port;
// - the instances to the first: "in 'top.u1' and 3 more";
// - the chain out, where the note after the message names its end;
// - the module's parameters to the first ones that fit:
//   "fifo (DEPTH=8, WIDTH=32, …)", or "fifo (…)" where none does.
// The port's name, the instance paths and the module's base name are never
// cut, and the last instance stays. A message whose names alone are longer
// stays longer.
inline void append_message(const Finding &finding, std::string &text)
{
	using namespace message_detail;
	const size_t start = text.size();
	Shape shape;
	// The message's characters where its bytes are too many (no more
	// characters than bytes: a control character's \xHH is four of each).
	auto length = [&] {
		const std::string_view message = std::string_view(text).substr(start);
		return message.size() <= longest_message ? message.size() : shown_characters(message);
	};
	auto remake = [&] {
		text.resize(start);
		message_detail::append_message(finding, shape, text);
	};
	message_detail::append_message(finding, shape, text);
	if (length() > longest_message && finding.chain != nullptr && finding.chain->hops.size() > 1) {
		shape.short_chain = true;
		remake();
	}
	if (length() > longest_message && finding.instances->size() > 1) {
		shape.shown_instances = 1;
		remake();
	}
	if (length() > longest_message && chain_end(finding) != nullptr) {
		shape.without_chain = true;
		remake();
	}
	const DesignerName &module = *finding.module_name;
	if (!module.parameter_ends.empty() && length() > longest_message) {
		const size_t rest = length() - shown_characters(module.name);
		shape.shown_parameters = parameters_that_fit(module, rest < longest_message ? longest_message - rest : 0);
		remake();
	}
}

// The GNU-form lines of findings, with each source file's path worked out
// once.
struct GnuMessages {
	std::string folder;  // the folder the run started in
	std::string program; // what names a finding without a usable location

	// `files` numbers the source files that the lines name.
	GnuMessages(std::string folder, std::string program, SourceFiles &files)
	    : folder(std::move(folder)), program(std::move(program)), files(files)
	{
	}

	// Appends the line of `finding` to `text`. `message` is its text, as
	// append_message makes it, and `file` its file's number (SourceFiles).
	// A flattened finding gets a note after it where its chain ends, as
	// compilers give related places, for an editor to go to.
	void append(const Finding &finding, size_t file, std::string_view message, std::string &text)
	{
		const SourceRange &location = finding.location();
		if (location.usable())
			append_place(location, file, text);
		else
			text += program;
		text += ": warning: ";
		text += message;
		text += " [";
		text += rule_id(finding.rule);
		text += "]\n";
		if (const SourceRange *end = chain_end(finding)) {
			append_place(*end, files.id_of(end->file), text);
			text += ": note: ";
			append_chain_end(finding, text);
			text += '\n';
		}
	}

private:
	SourceFiles &files;
	ByFile<std::optional<std::string>> shown_paths;

	// FILE:LINE:COLUMN of a usable location in the file numbered `file`.
	void append_place(const SourceRange &location, size_t file, std::string &text)
	{
		std::optional<std::string> &shown = shown_paths[file];
		if (!shown)
			shown = shown_path(location.file, folder);
		append_printable(*shown, text);
		text += ':';
		text += std::to_string(location.line);
		text += ':';
		text += std::to_string(location.column);
	}
};

} // namespace lint
} // namespace
