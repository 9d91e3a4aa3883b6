// VOVOZOZU.DRV: the MPEG decoder's driver library. It provides the MCI device type mpegvideo
// (VidprobeMciDriver, see mci_driver.h and docs/mpeg-device.md) and the two exports the program
// looks up, InstallCallback and GetExtendedStatus (mpeg_driver.h). It reaches the process's
// services only through the host table it is given when it is loaded.
#include <atomic>
#include <cstring>
#include <mutex>
#include <new>
#include <thread>

#include "platform/abi/mci_driver.h"
#include "platform/abi/module_host.h"
#include "platform/abi/mpeg_driver.h"
#include "vovozozu/driver_services.h"
#include "vovozozu/mpeg_device.h"

#define VOVOZOZU_EXPORT extern "C" __attribute__((visibility("default")))

namespace vovozozu {
namespace {

struct Services {
  std::atomic<const VidprobeModuleHost*> host{nullptr};
  std::thread::id userInterface;  // the thread that loaded the module
  // The program's callback; set and used on the user-interface thread only.
  VidprobeDriverMessageCallback callback = nullptr;
  void* context = nullptr;
  // Messages posted and not yet handed to the callback: while there are any, a message from the
  // user-interface thread is posted too, so that they arrive in order.
  std::atomic<int> posted{0};
  std::atomic<uint32_t> lastCode{0};
};

Services& S() {
  static Services services;
  return services;
}

void Deliver(uint32_t code, uint32_t level) {
  Services& s = S();
  if (s.callback != nullptr) s.callback(code, level, s.context);
}

}  // namespace

const VidprobeModuleHost* Host() {
  return S().host.load();
}

void ReportMessage(uint32_t code, uint32_t level) {
  Services& s = S();
  s.lastCode = code;
  const VidprobeModuleHost* host = s.host.load();
  if (host == nullptr) return;
  if (std::this_thread::get_id() == s.userInterface && s.posted.load() == 0) {
    Deliver(code, level);
    return;
  }
  struct Message {
    uint32_t code, level;
  };
  auto* message = new (std::nothrow) Message{code, level};
  if (message == nullptr) return;
  ++s.posted;
  const auto run = [](void* data) {
    std::unique_ptr<Message> owned(static_cast<Message*>(data));
    --S().posted;
    Deliver(owned->code, owned->level);
  };
  if (host->postTask(run, message) == 0) {
    --s.posted;
    delete message;
  }
}

}  // namespace vovozozu

using namespace vovozozu;

VOVOZOZU_EXPORT void VidprobeModuleOpen(const VidprobeModuleHost* host) {
  // The module needs the table's services up to the last one this version knows.
  if (host == nullptr || host->size < sizeof(VidprobeModuleHost)) return;
  Services& s = S();
  if (s.host.load() == nullptr) s.userInterface = std::this_thread::get_id();
  s.host.store(host);
}

VOVOZOZU_EXPORT void InstallCallback(uintptr_t /*instance*/, VidprobeDriverMessageCallback callback,
                                     void* context) {
  Services& s = S();
  s.callback = callback;
  s.context = callback != nullptr ? context : nullptr;
}

// The code of the last message the driver reported, 0 when none.
VOVOZOZU_EXPORT uint32_t GetExtendedStatus(void) {
  return S().lastCode.load();
}

VOVOZOZU_EXPORT uint32_t VidprobeMciDriver(const VidprobeMciRequest* request,
                                           VidprobeMciReply* reply) {
  if (request == nullptr || reply == nullptr || request->size < sizeof(VidprobeMciRequest) ||
      reply->size < sizeof(VidprobeMciReply))
    return 277;                       // MCIERR_INTERNAL
  if (Host() == nullptr) return 266;  // MCIERR_CANNOT_LOAD_DRIVER: opened without its host
  try {
    auto* device = static_cast<MpegDevice*>(request->deviceData);
    switch (request->message) {
      case VIDPROBE_MCI_OPEN: {
        MpegDevice* opened = nullptr;
        const uint32_t error = OpenDevice(*request, &opened);
        reply->deviceData = opened;
        return error;
      }
      case VIDPROBE_MCI_CLOSE:
        CloseDevice(device);
        return 0;
      case VIDPROBE_MCI_COMMAND:
        return DeviceCommand(device, *request, reply);
      case VIDPROBE_MCI_ERROR_TEXT: {
        const char* text = ErrorText(request->errorNumber, request->language);
        if (text == nullptr || reply->text == nullptr || reply->textSize == 0) return 1;
        std::strncpy(reply->text, text, reply->textSize - 1);
        reply->text[reply->textSize - 1] = '\0';
        return 0;
      }
      default:
        return 261;  // MCIERR_UNRECOGNIZED_COMMAND
    }
  } catch (const std::bad_alloc&) {
    return 264;  // MCIERR_OUT_OF_MEMORY
  } catch (...) {
    return 277;
  }
}
