// gmLog: the machine's message log (compile errors, exceptions, natives' messages). Entries are
// kept in order until Reset; at most kMaxEntries are kept and later ones are dropped.
// Owned by its gmMachine; used on the machine's thread only.
#pragma once

#include <string>
#include <vector>

class gmLog
{
public:
  static constexpr int kMaxEntries = 10000;

  gmLog();

  // printf-style; "\n" is appended when the text does not end with one.
  void LogEntry(const char* format, ...)
#if defined(__GNUC__)
      __attribute__((format(printf, 2, 3)))
#endif
      ;

  // Entries in order: pass first = true to start (it is set to false); null after the last.
  const char* GetEntry(bool& first);

  void Reset();

  int GetCount() const { return (int)m_entries.size(); }

private:
  std::vector<std::string> m_entries;
  size_t m_cursor;
};
