#pragma once

// Data read once from a source and kept to be read again: a packed file's
// data unpacked for a check of the whole, then read once more without
// opening and unpacking the file again.

#include "platform/ByteSource.h"

#include <cstdint>
#include <memory>

// The data kept of one reading (see KeepingSource). They stay in memory as
// long as all data kept at once stay within a bound; beyond it they go into
// a temporary file that has no name in the system's temp folder (it goes
// with its descriptor). Each OpenKept source reads them on its own; they may
// be read from several threads at once.
class KeptBytes;

// Reads through another source and keeps every byte it hands out, where its
// progress stood after each read and how its data ended. When the bytes
// cannot be kept (the temporary file cannot be made or written: a full
// disk), the reading through goes on unchanged and nothing is kept.
class KeepingSource final : public ByteSource {
public:
    explicit KeepingSource(std::unique_ptr<ByteSource> inner);
    ~KeepingSource() override;

    int64_t Read(char* buffer, size_t size) override;
    int64_t Position() const override;
    int64_t EndPosition() const override;
    bool Close() override;

    // Once the data were read to their end (a Read gave 0 or -1) and the
    // source was closed: the data kept, to be read by OpenKept. Null when
    // they could not all be kept, or were not read to their end.
    std::shared_ptr<const KeptBytes> Kept() const;

private:
    std::unique_ptr<ByteSource> m_inner;
    std::shared_ptr<KeptBytes> m_kept;
    bool m_ended = false;
    bool m_closed = false;
};

// A source over kept data that reads as the source they were kept from
// read: the same bytes, then the same end (0 at the regular end, or -1 with
// the error text it gave); Position runs as that source's did, EndPosition
// gives where it ended, Close answers as its Close did. It cannot Seek. Null
// for null.
std::unique_ptr<ByteSource> OpenKept(std::shared_ptr<const KeptBytes> kept);

// The bytes all data kept at once may hold in memory (32 MB unless set);
// beyond it they go into temporary files. Gives the bound it replaced.
int64_t SetKeptMemoryBound(int64_t bytes);

// The memory of kept data that went out of use is kept for the next data,
// within the bound; this gives it back (at the end of a run).
void ReleaseKeptMemory();
