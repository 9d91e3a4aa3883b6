// The MCI command-string interpreter.
//
// A command is split into words (blanks separate them; "..." makes one word of text with
// blanks, and may stand inside a word, as in mpegvideo!"/my clips/a.mpg"). The first word is the
// verb, the second the device. "open" and "close" are done here; every other verb goes to the
// device's driver with the words after the device name. "notify" and "wait" are taken out of
// every command.
//
// Notifications: each command with "notify" gets a tag, remembered with the callback window and
// the device until the work ends. The driver reports the tag when it finishes later; when it
// finishes before returning, the success is reported here. A newer command with notify for the
// same device supersedes an older tag still waiting, and closing a device aborts its tags.
// Reports made while a command is being carried out are queued and handed to the notify
// handler when the command is done, so that the handler may send commands itself.
#include "platform/mci.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <new>
#include <optional>
#include <vector>

#include "platform/encoding.h"
#include "platform/abi/mci_driver.h"
#include "platform/module.h"
#include "platform/paths.h"
#include "platform/profile.h"
#include "platform/strings.h"

namespace platform::mci {
namespace {

constexpr size_t kDriverTextSize = 4096;  // room for a driver's answer or error text
constexpr size_t kProfileValueSize = 260;
constexpr uint32_t kMaxDeviceId = 0xFFFF;  // the id must fit the high word of a driver's error

// ---- Error texts -------------------------------------------------------------------------------

struct ErrorText {
  uint32_t number;
  const char* english;
  const char* german;  // UTF-8 here, Windows-1252 when handed out
};

// Every text fits the 150-character buffers the program reads them into.
constexpr ErrorText kErrorTexts[] = {
    {0, "The command was carried out.", "Der Befehl wurde ausgeführt."},
    {MCIERR_INVALID_DEVICE_ID,
     "The device ID is not valid. Use the ID the device was given when it was opened.",
     "Die Geräte-ID ist ungültig. Verwenden Sie die ID, die das Gerät beim Öffnen erhielt."},
    {MCIERR_UNRECOGNIZED_KEYWORD, "The command contains a keyword the device does not know.",
     "Der Befehl enthält ein Schlüsselwort, das das Gerät nicht kennt."},
    {MCIERR_UNRECOGNIZED_COMMAND, "The device does not know this command.",
     "Das Gerät kennt diesen Befehl nicht."},
    {MCIERR_HARDWARE, "The device reports a hardware problem. Check that it works correctly.",
     "Das Gerät meldet ein Hardwareproblem. Prüfen Sie, ob es richtig arbeitet."},
    {MCIERR_INVALID_DEVICE_NAME,
     "The device is not open, and no MCI device type of this name is installed.",
     "Das Gerät ist nicht geöffnet, und kein MCI-Gerätetyp dieses Namens ist installiert."},
    {MCIERR_OUT_OF_MEMORY, "There is not enough memory to carry out the command.",
     "Für diesen Befehl ist nicht genug Speicher frei."},
    {MCIERR_DEVICE_OPEN,
     "A device of this name is already open. Open it under another name with alias.",
     "Ein Gerät dieses Namens ist bereits geöffnet. Öffnen Sie es mit alias unter anderem Namen."},
    {MCIERR_CANNOT_LOAD_DRIVER,
     "The driver of this MCI device could not be loaded. Check that the device's driver is "
     "installed.",
     "Der Treiber dieses MCI-Geräts konnte nicht geladen werden. Prüfen Sie, ob der Treiber "
     "installiert ist."},
    {MCIERR_MISSING_COMMAND_STRING, "The command string is empty.",
     "Die Befehlszeichenfolge ist leer."},
    {MCIERR_MISSING_STRING_ARGUMENT, "A keyword of the command lacks its value.",
     "Einem Schlüsselwort des Befehls fehlt sein Wert."},
    {MCIERR_BAD_INTEGER, "A number in the command is not valid.",
     "Eine Zahl im Befehl ist ungültig."},
    {MCIERR_MISSING_PARAMETER, "The command lacks a value it needs.",
     "Dem Befehl fehlt ein nötiger Wert."},
    {MCIERR_UNSUPPORTED_FUNCTION, "The device cannot do this.", "Das Gerät kann dies nicht."},
    {MCIERR_FILE_NOT_FOUND, "The file was not found. Check the path and the file name.",
     "Die Datei wurde nicht gefunden. Prüfen Sie Pfad und Dateinamen."},
    {MCIERR_DEVICE_NOT_READY, "The device is not ready. Try again later.",
     "Das Gerät ist nicht bereit. Versuchen Sie es später noch einmal."},
    {MCIERR_INTERNAL, "MCI ran into an internal problem.",
     "In MCI ist ein interner Fehler aufgetreten."},
    {MCIERR_DRIVER, "The device's driver reported an error without describing it.",
     "Der Treiber des Geräts meldete einen Fehler, ohne ihn zu beschreiben."},
    {MCIERR_CANNOT_USE_ALL, "\"all\" cannot name the device in this command.",
     "\"all\" kann in diesem Befehl kein Gerät bezeichnen."},
    {MCIERR_EXTENSION_NOT_FOUND,
     "No MCI device type is set for this file's extension. Name the type with the type keyword.",
     "Für die Endung dieser Datei ist kein MCI-Gerätetyp eingestellt. Nennen Sie ihn mit type."},
    {MCIERR_FLAGS_NOT_COMPATIBLE, "The command contains keywords that exclude each other.",
     "Der Befehl enthält Schlüsselwörter, die einander ausschließen."},
    {MCIERR_DUPLICATE_ALIAS, "An open device already has this alias. Choose another alias.",
     "Ein geöffnetes Gerät hat bereits diesen Alias. Wählen Sie einen anderen."},
    {MCIERR_MISSING_DEVICE_NAME, "The command does not name a device.",
     "Der Befehl nennt kein Gerät."},
    {MCIERR_NO_CLOSING_QUOTE, "A quoted word of the command lacks its closing quotation mark.",
     "Einem Wort in Anführungszeichen fehlt das schließende Anführungszeichen."},
    {MCIERR_DUPLICATE_FLAGS, "A keyword appears more than once in the command.",
     "Ein Schlüsselwort kommt im Befehl mehrmals vor."},
    {MCIERR_NO_WINDOW, "The device has no window to show its picture in.",
     "Das Gerät hat kein Fenster, in dem es sein Bild zeigen kann."},
    {MCIERR_CREATEWINDOW, "The device could not create or use its window.",
     "Das Gerät konnte sein Fenster nicht anlegen oder benutzen."},
};

const ErrorText* FindErrorText(uint32_t error) {
  for (const ErrorText& entry : kErrorTexts) {
    if (entry.number == error) return &entry;
  }
  return nullptr;
}

// ---- State -------------------------------------------------------------------------------------

struct Device {
  uint32_t id = 0;
  std::string name;  // the alias, else the element, else the type
  std::string type;  // lower case
  module::ModuleHandle module = nullptr;
  VidprobeMciDriverFunction entry = nullptr;
  void* data = nullptr;
};

struct PendingNotify {
  uintptr_t window = 0;
  uint32_t deviceId = 0;
};

struct Delivery {
  uintptr_t window;
  uint32_t flag;
  uint32_t deviceId;
};

struct DriverText {
  std::string english;
  std::string german;
};

struct State {
  std::vector<std::unique_ptr<Device>> devices;  // in the order they were opened
  std::map<uint32_t, PendingNotify> pending;     // by tag
  uint32_t lastTag = 0;
  std::deque<Delivery> queue;
  int depth = 0;          // commands being carried out
  bool inDriver = false;  // a driver is handling a request
  NotifyHandler handler;
  std::map<uint32_t, DriverText> driverTexts;  // by the number SendString returned
};

State& GetState() {
  static State state;
  return state;
}

Device* FindDevice(std::string_view name) {
  for (const auto& device : GetState().devices) {
    if (EqualsIgnoreCase(device->name, name)) return device.get();
  }
  return nullptr;
}

Device* FindDevice(uint32_t id) {
  for (const auto& device : GetState().devices) {
    if (device->id == id) return device.get();
  }
  return nullptr;
}

// ---- Notifications -----------------------------------------------------------------------------

void Deliver(uintptr_t window, uint32_t flag, uint32_t deviceId) {
  if (window == 0) return;
  GetState().queue.push_back({window, flag, deviceId});
}

// Hands the queued notifications to the handler, unless a command is still being carried out.
void Flush() {
  State& state = GetState();
  while (state.depth == 0 && !state.queue.empty()) {
    Delivery delivery = state.queue.front();
    state.queue.pop_front();
    if (!state.handler) continue;
    try {
      NotifyHandler handler = state.handler;  // the handler may replace itself
      handler(delivery.window, delivery.flag, delivery.deviceId);
    } catch (...) {
      // A failing handler loses its notification; the others still go out.
    }
  }
}

// Ends a waiting tag with the given result.
void Resolve(uint32_t tag, uint32_t flag) {
  State& state = GetState();
  auto it = state.pending.find(tag);
  if (it == state.pending.end()) return;
  PendingNotify pending = it->second;
  state.pending.erase(it);
  Deliver(pending.window, flag, pending.deviceId);
}

void ResolveDevice(uint32_t deviceId, uint32_t flag, uint32_t exceptTag) {
  std::vector<uint32_t> tags;
  for (const auto& [tag, pending] : GetState().pending) {
    if (pending.deviceId == deviceId && tag != exceptTag) tags.push_back(tag);
  }
  for (uint32_t tag : tags) Resolve(tag, flag);
}

// The notify function drivers are given.
void NotifyFromDriver(uint32_t tag, uint32_t flag) {
  try {
    if (flag != MCI_NOTIFY_SUCCESSFUL && flag != MCI_NOTIFY_SUPERSEDED &&
        flag != MCI_NOTIFY_ABORTED && flag != MCI_NOTIFY_FAILURE) {
      flag = MCI_NOTIFY_FAILURE;
    }
    Resolve(tag, flag);
    Flush();
  } catch (...) {
    // Nothing may leave towards the driver.
  }
}

uint32_t NewTag(uintptr_t window, uint32_t deviceId) {
  State& state = GetState();
  do {
    ++state.lastTag;
  } while (state.lastTag == 0 || state.pending.count(state.lastTag) != 0);
  state.pending[state.lastTag] = {window, deviceId};
  return state.lastTag;
}

// After a driver request that carried notifyTag: on failure the tag is dropped without a
// notification; on success older tags of the device are superseded, and the tag itself is
// reported at once unless the driver will report it.
void FinishTag(uint32_t tag, uint32_t deviceId, uint32_t error, bool driverPending) {
  if (tag == 0) return;
  State& state = GetState();
  if (error != 0) {
    state.pending.erase(tag);
    return;
  }
  ResolveDevice(deviceId, MCI_NOTIFY_SUPERSEDED, tag);
  if (!driverPending) Resolve(tag, MCI_NOTIFY_SUCCESSFUL);
}

// ---- Driver calls ------------------------------------------------------------------------------

const char* LanguageCode(resources::Language language) {
  return language == resources::Language::German ? "de" : "en";
}

struct DriverResult {
  uint32_t error = 0;
  std::string text;
  void* deviceData = nullptr;
  bool pending = false;
};

DriverResult CallDriver(VidprobeMciDriverFunction entry, VidprobeMciRequest* request) {
  State& state = GetState();
  std::vector<char> text(kDriverTextSize, '\0');
  VidprobeMciReply reply{};
  reply.size = sizeof(reply);
  reply.text = text.data();
  reply.textSize = text.size();
  request->size = sizeof(*request);
  request->notify = &NotifyFromDriver;
  if (request->language == nullptr) {
    request->language = LanguageCode(resources::CurrentLanguage());
  }
  state.inDriver = true;
  uint32_t error = entry(request, &reply);
  state.inDriver = false;
  text.back() = '\0';
  DriverResult result;
  result.error = error;
  result.text = text.data();
  result.deviceData = reply.deviceData;
  result.pending = reply.pending != 0;
  return result;
}

// A driver's number as SendString returns it. Numbers below the MCI range or beyond 16 bits are
// not error numbers; they become MCIERR_DRIVER. The driver's own numbers get the device id in the
// high word, and their texts are fetched at once, while the driver can still be asked.
uint32_t DriverError(uint32_t error, const Device& device, void* deviceData) {
  if (error == 0) return 0;
  if (error < MCIERR_BASE || error > 0xFFFF) return MCIERR_DRIVER;
  if (error < MCIERR_CUSTOM_DRIVER_BASE) return error;
  DriverText texts;
  for (resources::Language language : {resources::Language::English, resources::Language::German}) {
    VidprobeMciRequest request{};
    request.message = VIDPROBE_MCI_ERROR_TEXT;
    request.deviceId = device.id;
    request.deviceData = deviceData;
    request.deviceType = device.type.c_str();
    request.alias = device.name.c_str();
    request.errorNumber = error;
    request.language = LanguageCode(language);
    DriverResult result = CallDriver(device.entry, &request);
    if (result.error == 0) {
      (language == resources::Language::English ? texts.english : texts.german) = result.text;
    }
  }
  const uint32_t number = device.id << 16 | error;
  State& state = GetState();
  if (state.driverTexts.size() >= 256) state.driverTexts.clear();
  state.driverTexts[number] = std::move(texts);
  return number;
}

// ---- Words -------------------------------------------------------------------------------------

struct Word {
  std::string text;     // quotes removed
  bool quoted = false;  // some of it stood in quotes: never a keyword
  size_t begin = 0;     // where it stands in the command
  size_t end = 0;
  size_t bang = std::string::npos;  // the first "!" outside quotes, as an index into text
};

bool IsBlank(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

uint32_t SplitWords(std::string_view command, std::vector<Word>* words) {
  size_t i = 0;
  while (true) {
    while (i < command.size() && IsBlank(command[i])) ++i;
    if (i == command.size()) return 0;
    Word word;
    word.begin = i;
    while (i < command.size() && !IsBlank(command[i])) {
      if (command[i] == '"') {
        size_t close = command.find('"', i + 1);
        if (close == std::string_view::npos) return MCIERR_NO_CLOSING_QUOTE;
        word.text.append(command.substr(i + 1, close - i - 1));
        word.quoted = true;
        i = close + 1;
      } else {
        if (command[i] == '!' && word.bang == std::string::npos) word.bang = word.text.size();
        word.text += command[i++];
      }
    }
    word.end = i;
    words->push_back(std::move(word));
  }
}

bool IsKeyword(const Word& word, std::string_view keyword) {
  return !word.quoted && EqualsIgnoreCase(word.text, keyword);
}

std::string Lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

std::string Trim(std::string_view text) {
  size_t begin = 0;
  size_t end = text.size();
  while (begin < end && IsBlank(text[begin])) ++begin;
  while (end > begin && IsBlank(text[end - 1])) --end;
  return std::string(text.substr(begin, end - begin));
}

// "notify" and "wait", taken out of the words from index first on.
struct CommonFlags {
  bool notify = false;
  bool wait = false;
};

uint32_t TakeCommonFlag(const Word& word, CommonFlags* flags, bool* taken) {
  *taken = false;
  bool* flag = IsKeyword(word, "notify") ? &flags->notify
               : IsKeyword(word, "wait") ? &flags->wait
                                         : nullptr;
  if (flag == nullptr) return 0;
  if (*flag) return MCIERR_DUPLICATE_FLAGS;
  *flag = true;
  *taken = true;
  return 0;
}

uint32_t FlagBits(const CommonFlags& flags) {
  return (flags.notify ? VIDPROBE_MCI_FLAG_NOTIFY : 0u) |
         (flags.wait ? VIDPROBE_MCI_FLAG_WAIT : 0u);
}

// ---- Configuration -----------------------------------------------------------------------------

std::string SystemIni() {
  return WindowsDirectory() + "/SYSTEM.INI";
}
std::string WinIni() {
  return WindowsDirectory() + "/WIN.INI";
}

// The driver module of a device type (the first word of its [mci] entry), or "".
std::string DriverModuleOf(std::string_view type) {
  if (type.empty()) return std::string();
  std::string value = Trim(profile::GetString(SystemIni(), "mci", type, "", kProfileValueSize));
  size_t blank = 0;
  while (blank < value.size() && !IsBlank(value[blank])) ++blank;
  return value.substr(0, blank);
}

// The device type of a file by its extension ([mci extensions] in WIN.INI); nullopt when the
// name has no extension.
std::optional<std::string> TypeOfElement(std::string_view element) {
  size_t slash = element.find_last_of("/\\");
  std::string_view last = slash == std::string_view::npos ? element : element.substr(slash + 1);
  size_t dot = last.rfind('.');
  if (dot == std::string_view::npos || dot + 1 == last.size()) return std::nullopt;
  return Trim(
      profile::GetString(WinIni(), "mci extensions", last.substr(dot + 1), "", kProfileValueSize));
}

uint32_t FreeDeviceId() {
  for (uint32_t id = 1; id <= kMaxDeviceId; ++id) {
    if (FindDevice(id) == nullptr) return id;
  }
  return 0;
}

// ---- open --------------------------------------------------------------------------------------

bool IsOpenKeyword(const Word& word) {
  for (std::string_view keyword : {"alias", "type", "shareable", "notify", "wait"}) {
    if (IsKeyword(word, keyword)) return true;
  }
  return false;
}

uint32_t Open(std::string_view command, const std::vector<Word>& words, std::string* answer,
              uintptr_t window) {
  const Word& deviceWord = words[1];
  if (IsKeyword(deviceWord, "all")) return MCIERR_CANNOT_USE_ALL;

  // The compound form type!element. Unquoted, the element runs on over blanks up to the next
  // keyword of open, so that a path with blanks arrives whole.
  size_t next = 2;
  std::optional<std::string> element;
  std::string type;
  const bool compound = deviceWord.bang != std::string::npos;
  if (compound) {
    type = deviceWord.text.substr(0, deviceWord.bang);
    std::string rest = deviceWord.text.substr(deviceWord.bang + 1);
    if (!deviceWord.quoted) {
      size_t last = next;
      while (last < words.size() && !words[last].quoted && !IsOpenKeyword(words[last])) ++last;
      if (last > next) {
        size_t from = deviceWord.begin + deviceWord.bang + 1;
        rest = std::string(command.substr(from, words[last - 1].end - from));
        next = last;
      }
    }
    if (type.empty()) return MCIERR_INVALID_DEVICE_NAME;
    if (rest.empty()) return MCIERR_MISSING_PARAMETER;
    element = std::move(rest);
  }

  CommonFlags flags;
  std::optional<std::string> alias;
  std::optional<std::string> typeKeyword;
  bool shareable = false;
  std::vector<std::string> arguments;
  for (size_t i = next; i < words.size(); ++i) {
    bool taken = false;
    if (uint32_t error = TakeCommonFlag(words[i], &flags, &taken)) return error;
    if (taken) continue;
    if (IsKeyword(words[i], "alias") || IsKeyword(words[i], "type")) {
      std::optional<std::string>& value = IsKeyword(words[i], "alias") ? alias : typeKeyword;
      if (value) return MCIERR_DUPLICATE_FLAGS;
      if (i + 1 == words.size() || words[i + 1].text.empty()) {
        return MCIERR_MISSING_STRING_ARGUMENT;
      }
      value = words[++i].text;
    } else if (IsKeyword(words[i], "shareable")) {
      if (shareable) return MCIERR_DUPLICATE_FLAGS;
      shareable = true;
    } else {
      arguments.push_back(words[i].text);
    }
  }

  if (compound) {
    if (typeKeyword) return MCIERR_FLAGS_NOT_COMPATIBLE;
  } else if (typeKeyword) {
    type = *typeKeyword;
    element = deviceWord.text;
  } else if (!deviceWord.quoted && !DriverModuleOf(deviceWord.text).empty()) {
    type = deviceWord.text;  // a simple device such as "open mpegvideo"
  } else {
    std::optional<std::string> typeOfFile = TypeOfElement(deviceWord.text);
    if (!typeOfFile) return MCIERR_INVALID_DEVICE_NAME;
    if (typeOfFile->empty()) return MCIERR_EXTENSION_NOT_FOUND;
    type = *typeOfFile;
    element = deviceWord.text;
  }
  if (element && element->empty()) return MCIERR_MISSING_PARAMETER;
  type = Lower(type);

  const std::string name = alias ? *alias : element ? *element : type;
  if (EqualsIgnoreCase(name, "all")) return MCIERR_CANNOT_USE_ALL;
  if (FindDevice(name) != nullptr) return alias ? MCIERR_DUPLICATE_ALIAS : MCIERR_DEVICE_OPEN;

  const std::string moduleName = DriverModuleOf(type);
  if (moduleName.empty()) return MCIERR_INVALID_DEVICE_NAME;
  auto device = std::make_unique<Device>();
  device->id = FreeDeviceId();
  if (device->id == 0) return MCIERR_OUT_OF_MEMORY;
  device->name = name;
  device->type = type;
  uint32_t loadError = 0;
  device->module = module::Load(moduleName, &loadError);
  if (device->module == nullptr) return MCIERR_CANNOT_LOAD_DRIVER;
  device->entry = reinterpret_cast<VidprobeMciDriverFunction>(
      module::GetExport(device->module, VIDPROBE_MCI_DRIVER_ENTRY));
  if (device->entry == nullptr) {
    module::Free(device->module);
    return MCIERR_CANNOT_LOAD_DRIVER;
  }

  std::vector<const char*> argumentPointers;
  for (const std::string& argument : arguments) argumentPointers.push_back(argument.c_str());
  const std::string elementPath = element ? OsPath(*element) : std::string();
  VidprobeMciRequest request{};
  request.message = VIDPROBE_MCI_OPEN;
  request.deviceId = device->id;
  request.flags = FlagBits(flags) | (shareable ? VIDPROBE_MCI_FLAG_SHAREABLE : 0u);
  request.deviceType = device->type.c_str();
  request.alias = device->name.c_str();
  request.element = element ? element->c_str() : nullptr;
  request.elementPath = element ? elementPath.c_str() : nullptr;
  request.argumentCount = static_cast<uint32_t>(argumentPointers.size());
  request.arguments = argumentPointers.empty() ? nullptr : argumentPointers.data();
  request.notifyTag = flags.notify ? NewTag(window, device->id) : 0;
  DriverResult result = CallDriver(device->entry, &request);
  const uint32_t error = DriverError(result.error, *device, nullptr);
  FinishTag(request.notifyTag, device->id, error, result.pending);
  if (error != 0) {
    module::Free(device->module);
    return error;
  }
  device->data = result.deviceData;
  *answer = std::to_string(device->id);
  GetState().devices.push_back(std::move(device));
  return 0;
}

// ---- close -------------------------------------------------------------------------------------

uint32_t CloseDevice(uint32_t id, uint32_t flagBits) {
  State& state = GetState();
  auto it = std::find_if(state.devices.begin(), state.devices.end(),
                         [id](const auto& device) { return device->id == id; });
  if (it == state.devices.end()) return MCIERR_INVALID_DEVICE_ID;
  std::unique_ptr<Device> device = std::move(*it);
  state.devices.erase(it);
  VidprobeMciRequest request{};
  request.message = VIDPROBE_MCI_CLOSE;
  request.deviceId = device->id;
  request.flags = flagBits & VIDPROBE_MCI_FLAG_WAIT;
  request.deviceData = device->data;
  request.deviceType = device->type.c_str();
  request.alias = device->name.c_str();
  DriverResult result = CallDriver(device->entry, &request);
  const uint32_t error = DriverError(result.error, *device, nullptr);  // its state is freed
  ResolveDevice(device->id, MCI_NOTIFY_ABORTED, 0);
  module::Free(device->module);
  return error;
}

uint32_t Close(const Word& deviceWord, const CommonFlags& flags, uintptr_t window) {
  State& state = GetState();
  if (IsKeyword(deviceWord, "all")) {
    std::vector<uint32_t> ids;
    for (const auto& device : state.devices) ids.push_back(device->id);
    uint32_t first = 0;
    for (uint32_t id : ids) {
      uint32_t error = CloseDevice(id, FlagBits(flags));
      if (first == 0) first = error;
    }
    if (first == 0 && flags.notify) Deliver(window, MCI_NOTIFY_SUCCESSFUL, 0);
    return first;
  }
  Device* device = FindDevice(deviceWord.text);
  if (device == nullptr) return MCIERR_INVALID_DEVICE_NAME;
  const uint32_t id = device->id;
  uint32_t error = CloseDevice(id, FlagBits(flags));
  if (error == 0 && flags.notify) Deliver(window, MCI_NOTIFY_SUCCESSFUL, id);
  return error;
}

// ---- Other verbs -------------------------------------------------------------------------------

uint32_t Command(Device* device, const std::string& verb, const std::vector<std::string>& arguments,
                 const CommonFlags& flags, std::string* answer, uintptr_t window) {
  std::vector<const char*> argumentPointers;
  for (const std::string& argument : arguments) argumentPointers.push_back(argument.c_str());
  VidprobeMciRequest request{};
  request.message = VIDPROBE_MCI_COMMAND;
  request.deviceId = device->id;
  request.flags = FlagBits(flags);
  request.deviceData = device->data;
  request.deviceType = device->type.c_str();
  request.alias = device->name.c_str();
  request.verb = verb.c_str();
  request.argumentCount = static_cast<uint32_t>(argumentPointers.size());
  request.arguments = argumentPointers.empty() ? nullptr : argumentPointers.data();
  request.notifyTag = flags.notify ? NewTag(window, device->id) : 0;
  DriverResult result = CallDriver(device->entry, &request);
  const uint32_t error = DriverError(result.error, *device, device->data);
  FinishTag(request.notifyTag, device->id, error, result.pending);
  if (error == 0) *answer = std::move(result.text);
  return error;
}

uint32_t Execute(std::string_view command, std::string* answer, uintptr_t window) {
  command = command.substr(0, command.find('\0'));  // the command is a C string
  std::vector<Word> words;
  if (uint32_t error = SplitWords(command, &words)) return error;
  if (words.empty()) return MCIERR_MISSING_COMMAND_STRING;
  if (words.size() < 2 || words[1].text.empty()) return MCIERR_MISSING_DEVICE_NAME;
  const std::string verb = Lower(words[0].text);
  if (verb == "open") return Open(command, words, answer, window);

  CommonFlags flags;
  std::vector<std::string> arguments;
  for (size_t i = 2; i < words.size(); ++i) {
    bool taken = false;
    if (uint32_t error = TakeCommonFlag(words[i], &flags, &taken)) return error;
    if (!taken) arguments.push_back(words[i].text);
  }
  if (verb == "close") {
    if (!arguments.empty()) return MCIERR_UNRECOGNIZED_KEYWORD;
    return Close(words[1], flags, window);
  }
  if (IsKeyword(words[1], "all")) return MCIERR_CANNOT_USE_ALL;
  Device* device = FindDevice(words[1].text);
  if (device == nullptr) return MCIERR_INVALID_DEVICE_NAME;
  return Command(device, verb, arguments, flags, answer, window);
}

// Runs one piece of work as a command: notifications wait until it is done, and nothing thrown
// gets out.
template <typename Work>
uint32_t Guarded(Work work) {
  State& state = GetState();
  // A driver that sends commands while it handles a request would change the devices under the
  // request's feet.
  if (state.inDriver) return MCIERR_INTERNAL;
  ++state.depth;
  uint32_t error = 0;
  try {
    error = work();
  } catch (const std::bad_alloc&) {
    error = MCIERR_OUT_OF_MEMORY;
  } catch (...) {
    error = MCIERR_INTERNAL;
  }
  --state.depth;
  try {
    Flush();
  } catch (...) {
  }
  return error;
}

}  // namespace

uint32_t SendString(std::string_view command, std::string* returnText, size_t returnSize,
                    uintptr_t callbackWindow) {
  std::string answer;
  uint32_t error = Guarded([&] { return Execute(command, &answer, callbackWindow); });
  if (returnText != nullptr) {
    try {
      returnText->clear();
      if (error == 0 && returnSize > 0) {
        returnText->assign(answer, 0, std::min(answer.size(), returnSize - 1));
      }
    } catch (...) {
      returnText->clear();
    }
  }
  return error;
}

bool GetErrorString(uint32_t error, std::string* text, size_t size) {
  if (text == nullptr) return false;
  try {
    text->clear();
    if (size == 0) return false;
    const bool german = resources::CurrentLanguage() == resources::Language::German;
    std::string full;
    bool known = false;
    if (const ErrorText* entry = FindErrorText(error)) {
      full = german ? Utf8ToAnsi(entry->german) : entry->english;
      known = true;
    } else {
      const State& state = GetState();
      auto it = state.driverTexts.find(error);
      if (it != state.driverTexts.end()) {
        full = german && !it->second.german.empty() ? it->second.german : it->second.english;
        known = !full.empty();
      }
    }
    if (!known) {
      full = (german ? "Unbekannter MCI-Fehler (" : "Unknown MCI error (") + std::to_string(error) +
             ").";
    }
    text->assign(full, 0, std::min(full.size(), size - 1));
    return known;
  } catch (...) {
    text->clear();
    return false;
  }
}

uint32_t GetDeviceId(std::string_view name) {
  try {
    const Device* device = FindDevice(name);
    return device == nullptr ? 0 : device->id;
  } catch (...) {
    return 0;
  }
}

void SetNotifyHandler(NotifyHandler handler) {
  GetState().handler = std::move(handler);
}

void CloseAll() {
  Guarded([] {
    Word all;
    all.text = "all";
    return Close(all, CommonFlags{}, 0);
  });
}

}  // namespace platform::mci
