/*
 * Attaches to a server's services manager through the client library's C calls, reads its version
 * details and detaches. Attach turns the Params lines into a parameter block, sends it to the
 * address ServiceName builds and keeps the handle, which alone decides whether the object is
 * active. FetchVersionInfo needs that handle, so it must run between Attach and Detach.
 */
#include "platform/ib/IBServices.h"

#include "platform/ib/IBErrors.h"

#include <cctype>
#include <map>
#include <vector>

TIBServerProperties::~TIBServerProperties() {
  try {
    // A failed detach must not throw out of a destructor, which would end the program.
    Detach();
  } catch (...) {}
}

std::string TIBServerProperties::ServiceName() const {
  switch (Protocol) {
    case TCP: {
      // "host:port" (from an inet:// name) goes as a URL; a bracketed IPv6 address's own colons
      // do not count ("[::1]/3050").
      const std::size_t closing = !ServerName.empty() && ServerName[0] == '[' ? ServerName.find(']') : std::string::npos;
      if (ServerName.find(':', closing == std::string::npos ? 0 : closing) != std::string::npos)
        return "inet://" + ServerName + "/service_mgr";
      return ServerName + ":service_mgr";
    }
    case SPX: return ServerName + "@service_mgr";
    case NamedPipe: return "\\\\" + ServerName + "\\service_mgr";
    case Local: break;
  }
  return "service_mgr";
}

void TIBServerProperties::SetActive(bool value) {
  if (value == Active()) return;
  if (value)
    Attach();
  else
    Detach();
}

void TIBServerProperties::Attach() {
  if (Active()) return;
  const TIBClientLibrary& ib = IBClient();
  if (!ib.isc_service_attach || !ib.isc_service_query || !ib.isc_service_detach)
    throw EIBClientError(
        "isc_service_attach is an InterBase 6 function. Please upgrade to InterBase 6 to use this functonality");
  std::string spb;
  spb += static_cast<char>(isc_spb_version);
  spb += static_cast<char>(isc_spb_current_version);
  static const std::map<std::string, char> items = {{"user_name", isc_spb_user_name}, {"password", isc_spb_password}};
  for (int i = 0; i < fParams.Count(); ++i) {
    std::string line = fParams.Strings(i);
    if (line.find_first_not_of(" \t") == std::string::npos) continue;
    const std::string key = LowerCase(line.substr(0, line.find('=')));
    auto it = items.find(key);
    if (it == items.end()) throw EIBClientError("SPB Constant (isc_spb_" + key + ") is unknown");
    // The length goes into a single byte, so the value is cut to 255 bytes without notice; 256
    // would be written as length 0.
    std::string value = fParams.ValueFromIndex(i).substr(0, 255);
    spb += it->second;
    spb += static_cast<char>(value.size());
    spb += value;
  }
  if (ConnectTimeout > 0) {
    spb += static_cast<char>(isc_spb_connect_timeout);
    spb += static_cast<char>(4);
    // Lowest byte first, whatever the machine's own order: 300 seconds (0x12C) goes out as 2C 01
    // 00 00.
    for (int i = 0; i < 4; ++i) spb += static_cast<char>((ConnectTimeout >> (8 * i)) & 0xFF);
  }
  std::string name = ServiceName();
  ISC_STATUS_ARRAY status{};
  isc_svc_handle handle = 0;
  ib.isc_service_attach(status, static_cast<unsigned short>(name.size()), name.c_str(), &handle,
                        static_cast<unsigned short>(spb.size()), spb.data());
  IBCheck(status);
  // Kept only once the status has passed, so a failed attach leaves the object inactive.
  fHandle = handle;
}

void TIBServerProperties::Detach() {
  if (!Active()) return;
  ISC_STATUS_ARRAY status{};
  IBClient().isc_service_detach(status, &fHandle);
  // Cleared before the status is checked: a detach that fails still leaves the object inactive,
  // and the destructor does not try it again.
  fHandle = 0;
  IBCheck(status);
}

void TIBServerProperties::FetchVersionInfo() {
  if (!Active()) throw EIBClientError("Service not attached");
  const TIBClientLibrary& ib = IBClient();
  char items[] = {isc_info_svc_server_version, isc_info_svc_implementation, isc_info_svc_version};
  std::vector<char> buffer(4096, '\0');
  ISC_STATUS_ARRAY status{};
  ib.isc_service_query(status, &fHandle, nullptr, 0, nullptr, sizeof items, items,
                       static_cast<unsigned short>(buffer.size()), buffer.data());
  IBCheck(status);
  fVersionInfo = TIBVersionInfo{};
  size_t p = 0;
  while (p < buffer.size() && buffer[p] != isc_info_end) {
    char item = buffer[p];
    if (item == isc_info_svc_version) {
      if (p + 5 > buffer.size()) break;
      fVersionInfo.ServiceVersion = static_cast<int>(ib.isc_vax_integer(buffer.data() + p + 1, 4));
      p += 5;
      continue;
    }
    // The text items carry a two-byte length before their text, so a 12-byte text takes 15 bytes;
    // one that would run past the buffer ends the reading and keeps what was already read.
    if (p + 3 > buffer.size()) break;
    size_t len = static_cast<unsigned short>(ib.isc_vax_integer(buffer.data() + p + 1, 2));
    if (p + 3 + len > buffer.size()) break;
    std::string text(buffer.data() + p + 3, len);
    if (item == isc_info_svc_server_version)
      fVersionInfo.ServerVersion = text;
    else if (item == isc_info_svc_implementation)
      fVersionInfo.ServerImplementation = text;
    else
      break;
    p += 3 + len;
  }
}
