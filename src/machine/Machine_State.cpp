// Machine snapshots: the file around the sections the five objects write.
//
//   "TESSSNAP"   8 bytes, the file's signature
//   version      u32, SnapshotVersion
//   size         u32, bytes of the payload
//   packed       u32, bytes of the payload as stored (zlib)
//   crc          u32, CRC-32 of the payload
//   payload      zlib stream: the sections MACH, MEM, CPU, IO, TERM, FDC
#include "Machine.h"

#include "Host_File.h"
#include "State_Stream.h"
#include "System_Fdc.h"
#include "System_InOut.h"
#include "System_Memory.h"
#include "System_Terminal.h"
#include "Virtual_Clock.h"
#include "Z180_CPU.h"

#include <zlib.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>

namespace {

constexpr char kSignature[8] = {'T', 'E', 'S', 'S', 'S', 'N', 'A', 'P'};
constexpr size_t kHeaderSize = 8 + 4 * 4;
// Far above any machine (1 MB RAM, 32 KB ROM, two screens' worth of
// attributes) plus queued keys; a larger size marks a damaged file.
constexpr uint32_t kLargestPayload = 64u << 20;

void putU32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(uint8_t(v >> (8 * i)));
}
uint32_t getU32(std::span<const uint8_t> in, size_t at) {
  uint32_t v = 0;
  for (int i = 0; i < 4; ++i) v |= uint32_t(in[at + size_t(i)]) << (8 * i);
  return v;
}

uint32_t crcOf(std::span<const uint8_t> bytes) {
  return uint32_t(::crc32(::crc32(0, nullptr, 0), bytes.data(), uInt(bytes.size())));
}

}  // namespace

void TMachine::writePayload(TStateWriter& out) const {
  out.beginSection("MACH");
  out.boolean(bootRomAtReset);
  out.endSection();
  memory_->saveState(out);
  cpu_->saveState(out);
  inOut_->saveState(out);
  terminal_->saveState(out);
  fdc_->saveState(out);
}

void TMachine::readPayload(TStateReader& in, std::vector<TFileError>* problems) {
  in.beginSection("MACH");
  bootRomAtReset = in.boolean();
  in.endSection();
  memory_->loadState(in);
  cpu_->loadState(in);
  inOut_->loadState(in);
  terminal_->loadState(in);
  fdc_->loadState(in, problems);
  if (!in.atEnd()) throw TStateFormatError("data after the last section");
}

std::vector<uint8_t> TMachine::snapshot() const {
  TStateWriter payload;
  writePayload(payload);
  const std::vector<uint8_t>& raw = payload.bytes();

  uLongf packedSize = compressBound(uLong(raw.size()));
  std::vector<uint8_t> file(kHeaderSize + packedSize);
  if (compress2(file.data() + kHeaderSize, &packedSize, raw.data(), uLong(raw.size()), Z_BEST_SPEED) != Z_OK)
    throw std::bad_alloc();  // zlib fails here only for want of memory
  file.resize(kHeaderSize + packedSize);
  std::vector<uint8_t> header(kSignature, kSignature + 8);
  putU32(header, SnapshotVersion);
  putU32(header, uint32_t(raw.size()));
  putU32(header, uint32_t(packedSize));
  putU32(header, crcOf(raw));
  std::copy(header.begin(), header.end(), file.begin());
  return file;
}

std::vector<TFileError> TMachine::restore(std::span<const uint8_t> file, const std::string& name) {
  auto bad = [&name](const std::string& why) { return TFileError(name, "Not a usable machine snapshot: " + why); };
  if (file.size() < kHeaderSize || std::memcmp(file.data(), kSignature, 8) != 0)
    throw bad("the file is no Tessaline snapshot");
  const uint32_t version = getU32(file, 8);
  if (version != SnapshotVersion)
    throw bad("it has format version " + std::to_string(version) + ", this program reads version " +
              std::to_string(SnapshotVersion));
  const uint32_t size = getU32(file, 12);
  const uint32_t packed = getU32(file, 16);
  const uint32_t crc = getU32(file, 20);
  if (file.size() - kHeaderSize < packed) throw bad("the file is cut short");
  if (file.size() - kHeaderSize > packed || size > kLargestPayload) throw bad("the file is damaged");

  std::vector<uint8_t> raw(size);
  uLongf rawSize = size;
  const int z = uncompress(raw.data(), &rawSize, file.data() + kHeaderSize, packed);
  if (z != Z_OK || rawSize != size || crcOf(raw) != crc) throw bad("the file is damaged (checksum mismatch)");

  // Relative paths in it are taken from the snapshot's own folder.
  std::error_code ec;
  const std::string folder = std::filesystem::absolute(name, ec).parent_path().string();

  // Everything is read and checked on a scratch machine first; only then
  // does this one change.
  try {
    TVirtualClock scratchClock;
    TMachine scratch(scratchClock);
    TStateReader check(raw);
    check.setBaseFolder(folder);
    scratch.readPayload(check, nullptr);
  } catch (const TStateFormatError& e) {
    throw bad(e.what());
  }
  std::vector<TFileError> problems;
  TStateReader in(raw);
  in.setBaseFolder(folder);
  readPayload(in, &problems);
  return problems;
}

void TMachine::saveState(const std::string& path) const { THostFile::writeReplacing(path, snapshot()); }

std::vector<TFileError> TMachine::loadState(const std::string& path) {
  return restore(THostFile::readAll(path, kLargestPayload, "Not a usable machine snapshot: the file is damaged"), path);
}
