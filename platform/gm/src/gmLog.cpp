/*
 * Keeps formatted messages, each ending in a newline, for a reader that walks them with one shared
 * cursor; once kMaxEntries are held, new ones are dropped until Reset.
 */
#include "gmLog.h"

#include <cstdarg>
#include <cstdio>

gmLog::gmLog() : m_cursor(0) {}

void gmLog::LogEntry(const char* format, ...)
{
  if (!format || m_entries.size() >= (size_t)kMaxEntries) return;
  char local[1024];
  va_list args;
  va_start(args, format);
  int n = vsnprintf(local, sizeof(local), format, args);
  va_end(args);
  if (n < 0) return;
  std::string text;
  if ((size_t)n < sizeof(local))
  {
    text.assign(local, (size_t)n);
  }
  else
  {
    text.resize((size_t)n + 1);
    // The first vsnprintf used up args, so the list is started again for the full-length pass.
    va_start(args, format);
    vsnprintf(&text[0], text.size(), format, args);
    va_end(args);
    text.resize((size_t)n);
  }
  if (text.empty() || text.back() != '\n') text.push_back('\n');
  m_entries.push_back(std::move(text));
}

const char* gmLog::GetEntry(bool& first)
{
  if (first)
  {
    first = false;
    m_cursor = 0;
  }
  if (m_cursor >= m_entries.size()) return nullptr;
  return m_entries[m_cursor++].c_str();
}

void gmLog::Reset()
{
  m_entries.clear();
  m_cursor = 0;
}
