// The installation check: the installed driver files and entries of other INI files (typically
// the machine's SYSTEM.INI and the display adapter profiles) compared with the rules of the
// configuration file's rule sections. Every violated rule writes a line or a block into the
// calling dialog's result log; a section whose rules all hold writes nothing. The check only
// reads: it never changes a file.
//
// Rule values are comma-separated fields, read with every blank removed; keywords match without
// regard to letter case. Rule sections:
//   INI-entry rules ("DDRAWENTRIES", "TAVODDRAWENTRIES", "CORVANEENTRIES"):
//     ENTRY = INI-file, section, expected text       (the entry must exist and contain it)
//     ENTRY = INI-file, section, !forbidden text     (the entry may be absent; must not contain it)
//   file rules ("DDRAWFILES", "TAVODDRAWFILES", "CORVANEFILES"):
//     FILE   = MUSTEXIST, YYYY.MM.DD, version, , FINDMULTIPLE
//     %ENTRY = INI-file, section, MUSTEXIST, YYYY.MM.DD, version, INENTRIES
//              (the file is the one the entry of the other INI file names)
// "%WINDOWS%" and "%SYSTEM%" in INI-file paths (and in the names shown) stand for the Windows and
// system directories of the machine root.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace ui {
class EditBox;
}

namespace install {

// The outcome of one rule; the values are distinct bits.
enum CheckResult : uint32_t {
  CheckPassed = 0,
  FileMissing = 1,           // file not found and "MUSTEXIST" given
  FileTooOld = 2,            // last-write date before the minimum date
  FileVersionTooOld = 4,     // file version below the minimum version
  IndirectEntryMissing = 8,  // the entry naming the file is absent, and no "INENTRIES"
  MultipleCopies = 16,       // copies in more than one searched directory (not a failure)
  IniFileMissing = 256,      // the other INI file not found
  IniEntryMissing = 512,     // entry absent or empty
  IniValueWrong = 1024,      // value does not contain the expected text
  IniValueForbidden = 2048,  // value contains the forbidden text
};

// Text limits, as buffer sizes (the text holds one character less).
inline constexpr size_t kIniEntryBuffer = 80;       // an entry an INI-entry rule reads
inline constexpr size_t kIndirectNameBuffer = 150;  // a file name an indirect rule reads

// The path in upper case with the first "%WINDOWS%" replaced by the Windows directory, then the
// first "%SYSTEM%" by the system directory (both without a trailing separator). This is the form
// the report shows.
std::string ExpandPathMacros(std::string_view path);

// One INI-entry rule: key is the entry's name, value the rule.
CheckResult CheckIniEntry(std::string_view key, std::string_view value);

// One file rule. *required receives the minimum date or version the result refers to, *name the
// name the report shows (the found file's own name, or the name looked for).
CheckResult CheckInstalledFile(std::string_view key, std::string_view value, std::string* required,
                               std::string* name);

// The file name an indirect rule ("%" and an entry name) reads from the other INI file: at most
// 149 characters, empty when the file, the section or the entry is missing.
std::string ReadIndirectFileName(std::string_view key, std::string_view value);

// Writes the block of an INI-entry problem (IniFileMissing, IniEntryMissing, IniValueWrong,
// IniValueForbidden) or of IndirectEntryMissing; value is the rule with its blanks removed.
void ReportIniEntryProblem(ui::EditBox* log, CheckResult code, std::string_view key,
                           std::string_view value);

// Lists the files matching key (a name or a pattern) in the Windows directory, the system
// directory and the program directory, when there is more than one. MultipleCopies then, else
// CheckPassed.
CheckResult FindMultipleCopies(ui::EditBox* log, std::string_view key);

// The INI-entry rules of a section of the configuration file, in file order. 1 when all hold.
int CheckIniEntries(ui::EditBox* log, std::string_view section);

// The file rules of a section, in file order, with the copy search where a rule asks for it.
// 1 when all hold; reported copies do not make it 0.
int CheckInstalledFiles(ui::EditBox* log, std::string_view section);

// The DirectDraw dialog's check: "DDRAWENTRIES" and "DDRAWFILES", and with the board maker's
// driver (directDrawState 2, see engine::DirectDrawState) "TAVODDRAWENTRIES" and
// "TAVODDRAWFILES"; each failing section is followed by an empty line. True when every rule held.
bool RunInstallationCheck(ui::EditBox* log, int directDrawState);

// The DirectDraw dialog's whole report: the header, which DirectDraw was found and the check.
// True when DirectDraw was found and every rule held.
bool WriteInstallationReport(ui::EditBox* log);

}  // namespace install
