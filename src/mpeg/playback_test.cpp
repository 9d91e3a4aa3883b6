#include "mpeg/playback_test.h"

#include <spawn.h>
#include <sys/wait.h>
#include <wordexp.h>

#include <thread>
#include <vector>

#include "common/config_file.h"
#include "common/decoder_key.h"
#include "common/dialog_support.h"
#include "common/file_search.h"
#include "common/settings.h"
#include "engine/surface_catalogue.h"
#include "mpeg/mpeg_dialog.h"
#include "platform/encoding.h"
#include "platform/mci.h"
#include "platform/string_ids.h"
#include "platform/window_system.h"
#include "report/format.h"
#include "report/result_log.h"

extern char** environ;

namespace mpeg {
namespace {

namespace mci = platform::mci;

// The commands are built into, and the answers and error texts read into, 150 characters.
constexpr size_t kCommandBuffer = 150;
// A type name is taken with at most 79 characters.
constexpr size_t kTypeNameLength = 79;
// The window the video shows in when it plays inside the result window.
constexpr char kVideoFrameClass[] = "VidprobeVideoFrame";

uint32_t Send(std::string_view command, MpegDialog* callback = nullptr) {
  std::string answer;
  return mci::SendString(command, &answer, kCommandBuffer,
                         callback != nullptr ? callback->handle() : 0);
}

// The command with the value in place of %s or %d, cut to the buffer as the program's buffer
// holds it.
std::string Command(const char* format, report::FormatArg value) {
  return report::FormatMessageText(format, {std::move(value)}, kCommandBuffer);
}

// A window of the test screen over the result window: the video shows there instead of in the
// device's own window.
uintptr_t MakeVideoFrame(MpegDialog& dialog) {
  platform::WindowClass frame;
  frame.name = kVideoFrameClass;
  frame.background = 0;                  // black
  platform::RegisterWindowClass(frame);  // false when it is registered already
  const ui::EditBox* log = dialog.Log();
  if (log == nullptr) return 0;
  const ui::Rect place = log->ScreenRect();
  return platform::CreateScreenWindow(kVideoFrameClass, "",
                                      platform::WS_POPUP | platform::WS_VISIBLE, place.left,
                                      place.top, place.width(), place.height(), 0);
}

void DropVideoFrame(MpegDialog& dialog) {
  if (dialog.videoFrame != 0) platform::DestroyScreenWindow(dialog.videoFrame);
  dialog.videoFrame = 0;
}

// The file to play: the MPEG file setting, or one the user chooses (stored as the setting).
// False when the user cancelled.
bool ChooseMpegFile(std::string* path) {
  *path = common::ReadMpegFile();
  if (!path->empty() && common::FileExists(*path, nullptr) == 1) return true;
  if (common::ChooseFile(*path, true, strings::kMpegFilter, strings::kMpegTitle,
                         common::kOfnHideReadOnly) != 1)
    return false;
  common::SetSettingString(common::settings::kVidprobe, common::settings::kMpegFile, *path);
  return true;
}

void PlayThroughMci(MpegDialog& dialog, const std::string& path) {
  ui::WaitCursor wait;
  uint32_t error = Send(Command("open mpegvideo!%s alias mympeg", path));
  if (error == 0) {
    dialog.SetPlaying(true);
    if (dialog.inOutputWindow()) {
      dialog.videoFrame = MakeVideoFrame(dialog);
      error = Send(Command("window mympeg handle %d", static_cast<int64_t>(dialog.videoFrame)));
    }
  }
  if (error == 0) error = Send("play mympeg notify", &dialog);
  if (error == 0) return;
  std::string text;
  mci::GetErrorString(error, &text, kCommandBuffer);
  report::AppendLogText(dialog.Log(), text, 1);
  if (dialog.playing()) {
    Send("close mympeg");
    dialog.SetPlaying(false);
    DropVideoFrame(dialog);
  }
}

}  // namespace

bool StartExternalPlayer(std::string_view command, const std::string& file) {
  wordexp_t words{};
  const std::string text(command);
  // No command substitution; an open quote or a word the shell would not take is an error.
  if (wordexp(text.c_str(), &words, WRDE_NOCMD) != 0) return false;
  std::vector<std::string> arguments(words.we_wordv, words.we_wordv + words.we_wordc);
  wordfree(&words);
  if (arguments.empty()) return false;
  arguments.push_back(platform::AnsiToUtf8(file));
  std::vector<char*> argv;
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  pid_t child = 0;
  if (posix_spawnp(&child, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return false;
  // The program does not wait for the player; a thread of its own collects its end.
  try {
    std::thread([child] { waitpid(child, nullptr, 0); }).detach();
  } catch (...) {
  }
  return true;
}

void StartPlaybackTest(MpegDialog& dialog) {
  if (dialog.playing()) {
    // Ends as the end of the file would.
    dialog.PostMessage(mci::MM_MCINOTIFY, 0, 0);
    return;
  }
  const int index = dialog.Selection();
  if (dialog.Surfaces().Empty() || index < 0 || index >= dialog.Surfaces().Count()) return;
  const std::string typeName =
      engine::SurfaceTypeName(dialog.Surfaces().At(index)).substr(0, kTypeNameLength);

  std::string path;
  if (!ChooseMpegFile(&path)) return;
  if (path.empty() || common::FileExists(path, nullptr) != 1) {
    report::AppendLogString(dialog.Log(), strings::kErrFileNotFound, 0);
    report::AppendLogText(dialog.Log(), path, 2);
    return;
  }

  // The decoder shows its pictures through the selected type.
  std::string player;
  {
    common::DecoderKey key;
    if (key.IsOpen()) {
      key.SetSurface(typeName);
      player = common::ReadMpegPlayer();
    }
  }
  if (!player.empty()) {
    if (!StartExternalPlayer(player, path)) {
      report::AppendLogString(dialog.Log(), strings::kCannotStartProgram, 0);
      report::AppendLogText(dialog.Log(), player, 2);
    }
  } else {
    PlayThroughMci(dialog, path);
  }
  dialog.UpdateMpegButtons();
}

bool EndPlayback(MpegDialog& dialog) {
  if (dialog.playing()) {
    dialog.SetPlaying(false);
    Send("close mympeg");
    // The result window's text shows again where the video was.
    DropVideoFrame(dialog);
    dialog.UpdateMpegButtons();
  }
  return true;
}

void ClosePlaybackOnExit(MpegDialog& dialog) {
  if (!dialog.playing()) return;
  dialog.SetPlaying(false);
  Send("close mympeg wait");
  DropVideoFrame(dialog);
}

}  // namespace mpeg
