/*
 * Asks the server for facts about an attachment through isc_database_info and decodes the binary
 * answers. Requests pass through Query, which needs a database to be set and enlarges its buffer
 * when an answer is cut short. The read counters then go through IBParseReadCounts and become
 * (relation id, count) pairs or "id=count" lines, while the dialect is read straight from its
 * cluster. The database is referred to, not owned, and free notification clears the pointer.
 */
#include "platform/ib/IBDatabaseInfo.h"

#include "platform/ib/IBErrors.h"

#include <algorithm>

namespace {
// Reads n bytes, lowest first, as a signed number, so n must be at least 1. Bytes FF FF with n = 2
// give -1, which is why callers reading a length or a relation id mask with 0xFFFF to get 65535
// back.
std::int64_t Little(const unsigned char* p, int n) {
  std::uint64_t v = 0;
  for (int i = n - 1; i >= 0; --i) v = (v << 8) | p[i];
  if (n < 8 && (p[n - 1] & 0x80)) v |= ~std::uint64_t(0) << (8 * n);  // sign-extend
  return static_cast<std::int64_t>(v);
}

// The (offset, size) of each item's cluster in an answer: item byte, 2-byte length, body; up to
// the end mark, a truncation mark or a length that runs past the buffer.
std::vector<std::pair<size_t, size_t>> Clusters(const std::vector<char>& answer) {
  std::vector<std::pair<size_t, size_t>> clusters;
  const auto* p = reinterpret_cast<const unsigned char*>(answer.data());
  // Each pass needs the 3 header bytes in range before it reads the length.
  for (size_t at = 0; at + 3 <= answer.size();) {
    if (p[at] == isc_info_end || p[at] == isc_info_truncated) break;
    const size_t size = 3 + static_cast<size_t>(Little(p + at + 1, 2) & 0xFFFF);
    if (at + size > answer.size()) break;
    clusters.emplace_back(at, size);
    at += size;
  }
  return clusters;
}

// An answer cut short has the truncation mark where its next cluster would start.
bool Truncated(const std::vector<char>& answer) {
  const auto clusters = Clusters(answer);
  // The end of the last whole cluster, or 0 when the very first one did not fit.
  const size_t end = clusters.empty() ? 0 : clusters.back().first + clusters.back().second;
  return end < answer.size() && answer[end] == isc_info_truncated;
}
}  // namespace

std::vector<std::pair<int, std::int64_t>> IBParseReadCounts(const char* answer, size_t size, char item) {
  std::vector<std::pair<int, std::int64_t>> counts;
  const auto* p = reinterpret_cast<const unsigned char*>(answer);
  if (size < 3 || static_cast<char>(p[0]) != item) return counts;
  size_t len = static_cast<size_t>(Little(p + 1, 2) & 0xFFFF);
  // A length beyond the buffer is cut to the bytes at hand, and the loop below drops a partial
  // last entry.
  if (3 + len > size) len = size - 3;
  const unsigned char* body = p + 3;
  // The usual stride is 6 (id + 4-byte count); counts beyond 32 bits widen entries to 10.
  size_t stride = (len % 6 == 0) ? 6 : (len % 10 == 0) ? 10 : 6;
  for (size_t off = 0; off + stride <= len; off += stride) {
    int id = static_cast<int>(Little(body + off, 2) & 0xFFFF);
    // The count fills the entry after its 2-byte id: 4 bytes at stride 6, 8 at stride 10.
    counts.emplace_back(id, Little(body + off + 2, static_cast<int>(stride - 2)));
  }
  return counts;
}

std::vector<char> TIBDatabaseInfo::Query(const std::vector<char>& items) {
  if (!fDatabase) throw EIBClientError("Database not assigned");
  fDatabase->CheckActive();
  const TIBClientLibrary& ib = IBClient();
  // Read again with a larger buffer while the answer says it was cut short.
  for (size_t size = 20480;; size *= 4) {
    // The call takes its lengths as short, so 32767 is the ceiling: the passes use 20480, then
    // 81920 capped to 32767.
    const size_t length = std::min<size_t>(size, 32767);
    std::vector<char> buffer(length, '\0');
    ISC_STATUS_ARRAY status{};
    ib.isc_database_info(status, fDatabase->HandleAddress(), static_cast<short>(items.size()), items.data(),
                         static_cast<short>(length), buffer.data());
    IBCheck(status);
    if (!Truncated(buffer)) return buffer;
    // The second pass always ends the loop. For several items an empty vector tells ReadCounts to
    // ask one by one; a single item gets the cut buffer itself.
    if (length == 32767) return items.size() == 1 ? buffer : std::vector<char>{};
  }
}

std::vector<std::pair<int, std::int64_t>> TIBDatabaseInfo::ReadCounts(char item) {
  std::vector<char> answer = Query(item);
  return IBParseReadCounts(answer.data(), answer.size(), item);
}

std::vector<std::vector<std::pair<int, std::int64_t>>> TIBDatabaseInfo::ReadCounts(const std::vector<char>& items) {
  std::vector<std::vector<std::pair<int, std::int64_t>>> counts(items.size());
  const std::vector<char> answer = Query(items);
  if (answer.empty()) {
    // Too long for one answer together: item by item, as each fits alone.
    for (size_t i = 0; i < items.size(); ++i) counts[i] = ReadCounts(items[i]);
    return counts;
  }
  for (const auto& [at, length] : Clusters(answer)) {
    // The slot follows the item's place in the request, not the order of the answer; an item
    // without a cluster keeps an empty list.
    const auto found = std::find(items.begin(), items.end(), answer[at]);
    if (found != items.end())
      counts[static_cast<size_t>(found - items.begin())] = IBParseReadCounts(answer.data() + at, length, *found);
  }
  return counts;
}

const TStringList& TIBDatabaseInfo::AsLines(char item, TStringList& into) {
  // Runs before the list is touched, so an exception leaves the old lines in place and no update
  // open.
  auto counts = ReadCounts(item);
  into.BeginUpdate();
  into.Clear();
  for (const auto& [id, count] : counts) into.Add(std::to_string(id) + "=" + std::to_string(count));
  into.EndUpdate();
  return into;
}

const TStringList& TIBDatabaseInfo::ReadSeqCount() { return AsLines(isc_info_read_seq_count, fSeqCount); }
const TStringList& TIBDatabaseInfo::ReadIdxCount() { return AsLines(isc_info_read_idx_count, fIdxCount); }

void TIBDatabaseInfo::SetDatabase(TIBDatabase* database) {
  // Returning early keeps the notification registered once per database.
  if (database == fDatabase) return;
  if (fDatabase) fDatabase->RemoveFreeNotification(this);
  fDatabase = database;
  if (fDatabase) fDatabase->FreeNotification(this);
}

void TIBDatabaseInfo::Notification(TComponent* AComponent, TOperation Operation) {
  TComponent::Notification(AComponent, Operation);
  // After this, a query raises EIBClientError instead of using a freed database.
  if (Operation == opRemove && AComponent == fDatabase) fDatabase = nullptr;
}

int TIBDatabaseInfo::DBSQLDialect() {
  std::vector<char> answer = Query(isc_info_db_sql_dialect);
  // Falls back to dialect 1 when the answer does not begin with the requested item.
  if (answer.size() < 4 || answer[0] != isc_info_db_sql_dialect) return 1;
  const TIBClientLibrary& ib = IBClient();
  // The value's width comes from the answer: after the item byte, 01 00 03 means length 1 and
  // dialect 3.
  short len = static_cast<short>(ib.isc_vax_integer(answer.data() + 1, 2));
  return static_cast<int>(ib.isc_vax_integer(answer.data() + 3, len));
}
