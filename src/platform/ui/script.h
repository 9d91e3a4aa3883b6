// The scripted user of the headless backend: a script is a text file with one action a line
// (docs/unattended.md). Parsing checks every line before anything runs; what an action refers
// to (a control id, a list item, a box's buttons) is checked when it is performed.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace ui::script {

enum class Verb {
  Click,       // click ID
  Text,        // text ID TEXT
  Leave,       // leave ID
  Select,      // select ID TEXT, select ID #N
  SysCommand,  // syscommand N
  Key,         // key NAME down|up|press
  Answer,      // answer box BUTTON, answer file|folder|print PATH, answer KIND cancel
  Dump,        // dump ID, dump ID FILE
  State,       // state ID
  Tips,        // tips
  Wait,        // wait
};

enum class KeyMotion { Down, Up, Press };

// The prompts a scripted user answers.
enum class Prompt { Box, File, Folder, Print };
inline constexpr int kPromptKinds = 4;

struct Action {
  int line = 0;  // counted from 1
  Verb verb = Verb::Wait;
  int id = 0;            // the control (click, text, leave, select, dump, state)
  uint32_t command = 0;  // syscommand
  std::string text;      // text, the item of select, the file of dump, the path of answer
  int index = -1;        // select #N
  int key = 0;           // a virtual key code
  KeyMotion motion = KeyMotion::Press;
  Prompt prompt = Prompt::Box;
  bool cancel = false;  // answer KIND cancel
  int button = 0;       // answer box: the answer (platform::kIdOk, kIdYes, ...)
};

struct ParseError {
  int line = 0;
  std::string message;
};

// Parses a whole script. Texts stay as written (UTF-8). False on the first line that is not a
// well-formed action, with that line and what is wrong with it in *error.
bool ParseScript(std::string_view text, std::vector<Action>* actions, ParseError* error);

// The name of a verb as scripts write it ("click", "text", ...); "?" for a value of no verb.
std::string_view VerbName(Verb verb);

// The virtual key code of a key name ("Escape", "Return", "F1", "A", ...; letter case does not
// matter), or 0 when the name is unknown.
int KeyCode(std::string_view name);

// The button id of a box answer ("OK", "Cancel", "Yes", ...; letter case does not matter), or 0.
int BoxButton(std::string_view name);
// The name of a box button id as scripts write it ("OK", "Yes", ...); "?" for an unknown id.
std::string_view BoxButtonName(int id);

std::string_view PromptName(Prompt prompt);  // "box", "file", "folder", "print"

}  // namespace ui::script
