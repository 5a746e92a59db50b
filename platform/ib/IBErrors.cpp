#include "platform/ib/IBErrors.h"

#include "platform/ib/IBCharSet.h"
#include "platform/ib/IBDatabase.h"
#include "platform/ib/IBIntf.h"

#include <deque>
#include <vector>

namespace {
// One interpreted line per call; bounded by the buffer size (never the unbounded variant).
std::vector<std::string> InterpretedLines(const ISC_STATUS* status) {
  std::vector<std::string> lines;
  const TIBClientLibrary& ib = IBClient();
  const ISC_STATUS* cursor = status;
  char buffer[1024];
  for (int guard = 0; guard < 64; ++guard) {
    ISC_LONG n = ib.fb_interpret(buffer, sizeof buffer, &cursor);
    if (n <= 0) break;
    lines.emplace_back(buffer, static_cast<size_t>(n));
  }
  return lines;
}

// A copy of the status vector whose texts are UTF-8, each read on its own: a value the message
// quotes is told apart from a name around it by where the server put it, not by its bytes.
// `texts` holds the new texts while the copy is used.
std::vector<ISC_STATUS> DecodedStatus(const ISC_STATUS* status, const TIBDatabase* db, std::span<const TIBSentText> sent,
                                      std::deque<std::string>& texts) {
  std::vector<ISC_STATUS> out;
  long code = 0;
  std::string_view lastText;  // the table a key message names comes just before its key value
  auto add = [&](std::string text) {
    out.push_back(isc_arg_string);
    out.push_back(reinterpret_cast<ISC_STATUS>(texts.emplace_back(std::move(text)).c_str()));
  };
  for (const ISC_STATUS* p = status; *p != isc_arg_end;) {
    const ISC_STATUS kind = *p++;
    if (kind == isc_arg_string || kind == isc_arg_interpreted || kind == isc_arg_cstring) {
      std::string_view bytes;
      if (kind == isc_arg_cstring) {
        const auto length = static_cast<size_t>(*p++);
        bytes = std::string_view(reinterpret_cast<const char*>(*p++), length);
      } else {
        const char* text = reinterpret_cast<const char*>(*p++);
        bytes = text ? std::string_view(text) : std::string_view();
      }
      std::string decoded = !db                          ? IBDecodeText(IBCharSetNone, bytes)
                            : code == isc_idx_key_value ? db->DecodeKeyValue(bytes, lastText)
                                                        : db->DecodeMessageText(bytes, sent);
      lastText = bytes;
      if (kind == isc_arg_interpreted) {
        out.push_back(kind);
        out.push_back(reinterpret_cast<ISC_STATUS>(texts.emplace_back(std::move(decoded)).c_str()));
      } else {
        add(std::move(decoded));
      }
      continue;
    }
    if (kind == isc_arg_gds) code = static_cast<long>(*p);
    out.push_back(kind);
    out.push_back(*p++);
  }
  out.push_back(isc_arg_end);
  return out;
}
}  // namespace

std::string IBStatusText(const ISC_STATUS* status, const TIBDatabase* db, std::span<const TIBSentText> sent) {
  std::deque<std::string> texts;
  const std::vector<ISC_STATUS> decoded = DecodedStatus(status, db, sent, texts);
  std::string text;
  for (const std::string& line : InterpretedLines(decoded.data())) {
    if (!text.empty()) text += "\r\n";
    text += line;
  }
  if (!text.empty() && text.back() == '.') text.pop_back();
  return text;
}

EIBInterBaseError IBDataBaseError(const ISC_STATUS* status, const TIBDatabase* db, std::span<const TIBSentText> sent) {
  long sqlCode = IBClient().isc_sqlcode(status);
  long gds = (status[0] == 1) ? static_cast<long>(status[1]) : 0;
  return EIBInterBaseError(IBStatusText(status, db, sent), sqlCode, gds);
}

void IBCheck(const ISC_STATUS* status, const TIBDatabase* db, std::span<const TIBSentText> sent) {
  if (IBStatusFailed(status)) throw IBDataBaseError(status, db, sent);
}

std::string IBSQLCodeMessage(const ISC_STATUS* status) {
  const TIBClientLibrary& ib = IBClient();
  ISC_LONG code = ib.isc_sqlcode(status);
  std::string message = "SQL code: " + std::to_string(code) + "\n\r";
  std::vector<char> buffer(20480, '\0');
  ib.isc_sql_interprete(static_cast<short>(code), buffer.data(), static_cast<short>(buffer.size() - 1));
  message += buffer.data();
  for (const std::string& line : InterpretedLines(status)) message += "\n\r" + line;
  return message;
}
