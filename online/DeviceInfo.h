#pragma once

// What the desktop reports about itself to the online service: the model,
// the operating system, the platform name and a device identifier, each
// read from the system once per run.

#include <string>

namespace cragway {

class DeviceInfo {
 public:
  // The computer's product name (/sys/class/dmi/id/product_name) when
  // readable, else the machine architecture ("x86_64"); DesktopDevice reads it.
  static std::string deviceModel();
  // The system's PRETTY_NAME from os-release ("Debian GNU/Linux 12
  // (bookworm)"), else the kernel's name and release.
  static std::string osVersion();
  // The running platform ("Linux").
  static std::string platform();
  // This device's identifier for the game: the machine id (/etc/machine-id)
  // passed through a keyed hash with the game's own key, so the service
  // never sees the machine id itself and no other program's identifier
  // matches it; in the 36-character GUID form. Empty when the machine has
  // no readable machine id.
  static std::string uniqueIdentifier();

  // The same derivation from a given 32-hex-digit machine id (tests).
  static std::string AppSpecificIdentifier(const std::string& machineId);

 private:
  static std::string ReadDeviceModel();
  static std::string ReadOsVersion();
  static std::string ReadUniqueIdentifier();
};

}  // namespace cragway
