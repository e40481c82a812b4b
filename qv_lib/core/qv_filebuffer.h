#pragma once
// qv_filebuffer: a qv_buffer bound to a data file it does not own. Write mode empties the file,
// starts the content with "QV" and writes it out on Flush() or destruction, never writing the
// same bytes twice; read mode loads the whole file at once, with one NUL after its bytes, and
// leaves the cursor on the first magic byte. Used by one thread at a time.

#include "core/qv_buffer.h"

class qv_dat_file;

class qv_filebuffer : public qv_buffer {
public:
    qv_filebuffer(qv_dat_file* file, bool write);
    // Write mode: writes what Flush() has not; then closes the data file in both modes.
    ~qv_filebuffer();
    qv_filebuffer(qv_filebuffer const&) = delete;
    qv_filebuffer& operator=(qv_filebuffer const&) = delete;

    // Writes the content not yet written through the data file; returns the data file's result.
    int Flush();

    qv_dat_file* File() { return m_file; }
    // Read mode: the buffer forgets its data file, so that its bytes can be kept after the file
    // has moved on (its destruction then closes nothing).
    void Detach() { m_file = nullptr; }
    bool Writing() const { return m_write; }

private:
    qv_dat_file* m_file;
    bool m_write;
    unsigned int m_flushed;
};
