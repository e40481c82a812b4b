#include "core/qv_filebuffer.h"

#include <cstring>

#include "data/qv_dat_file.h"

qv_filebuffer::qv_filebuffer(qv_dat_file* file, bool write)
    : m_file(file), m_write(write), m_flushed(0) {
    if (!m_file) return;
    if (m_write) {
        m_file->Clear();
        Pack("QV", 2);
        return;
    }
    // One read of the whole file, with a NUL after it that ends a text running to the end. The
    // bytes are read straight into the new space; what a file that shrank meanwhile no longer
    // gives reads as zeros.
    unsigned int size = m_file->Size();
    gmuint8* bytes = Extend(size + 1);
    if (!bytes) return;
    unsigned int got = size > 0 ? m_file->ReadWhole(bytes, size) : 0;
    std::memset(bytes + got, 0, size + 1 - got);
    Seek(0);
}

qv_filebuffer::~qv_filebuffer() {
    if (!m_file) return;
    if (m_write && m_flushed < GetSize()) Flush();
    m_file->Close();
}

// Writes only what no earlier Flush() wrote, so a flush before destruction never doubles it.
int qv_filebuffer::Flush() {
    if (!m_file || m_flushed >= GetSize()) return 0;
    int result = m_file->Write(GetData() + m_flushed, GetSize() - m_flushed);
    m_flushed = GetSize();
    return result;
}
