// Memory streams: one cursor for reading and writing, short reads, resizing and byte order.
#include "gmTestHost.h"

#include <cstdlib>
#include <cstring>
#include <string>

// Checks the memory streams step by step: a growable buffer that is written, resized and handed
// over, then a fixed view over the caller's bytes. Each test builds its own stream, but within a
// test the order matters, because reads and writes start where the previous call left the cursor.
TEST(ApiStreams, SharedCursorAndShortRead)
{
  gmStreamBufferDynamic s;
  EXPECT_EQ(0u, s.GetSize());
  EXPECT_EQ(nullptr, s.GetData());
  EXPECT_EQ(5u, s.Write("hello", 5));
  EXPECT_EQ(5u, s.Tell());
  ASSERT_TRUE(s.Seek(1));
  EXPECT_EQ(2u, s.Write("EL", 2)); // overwrites at the cursor
  EXPECT_EQ(3u, s.Tell());
  EXPECT_EQ(5u, s.GetSize());
  char buf[8] = {};
  EXPECT_EQ(2u, s.Read(buf, 2));
  EXPECT_EQ(0, std::memcmp(buf, "lo", 2));
  // The read ended exactly at the size, 5, yet the flag stays clear: reaching the end is not
  // enough, a read has to ask for more than is left.
  EXPECT_FALSE(s.IsEndOfData());
  ASSERT_TRUE(s.Seek(3));
  EXPECT_EQ(3u, s.Write("p!!", 3)); // extends past the end
  EXPECT_EQ(6u, s.GetSize());
  EXPECT_EQ(0, std::memcmp(s.GetData(), "hELp!!", 6));

  ASSERT_TRUE(s.Seek(4));
  std::memset(buf, 0, sizeof(buf));
  EXPECT_EQ(2u, s.Read(buf, 8)); // short: takes what is left
  EXPECT_EQ(0, std::memcmp(buf, "!!", 2));
  EXPECT_TRUE(s.IsEndOfData());
  EXPECT_EQ(6u, s.Tell());
  s.ClearEndOfData();
  EXPECT_FALSE(s.IsEndOfData());

  EXPECT_TRUE(s.Seek(6)); // the end itself is a position
  EXPECT_FALSE(s.Seek(7));
  EXPECT_EQ(6u, s.Tell());
}

TEST(ApiStreams, ResizeReservesZeroedBytes)
{
  gmStreamBufferDynamic s;
  s.Resize(4); // room for a header written later
  EXPECT_EQ(4u, s.GetSize());
  EXPECT_EQ(0u, s.Tell());
  // Resize left the cursor at 0, so without this seek the body would land in the header's bytes.
  ASSERT_TRUE(s.Seek(4));
  s.Write("body", 4);
  ASSERT_TRUE(s.Seek(0));
  s.Write("HEAD", 4);
  EXPECT_EQ(0, std::memcmp(s.GetData(), "HEADbody", 8));

  s.Resize(2); // the cursor is clamped
  EXPECT_EQ(2u, s.GetSize());
  EXPECT_LE(s.Tell(), 2u);
  // Bytes 2 to 5 held "ADbo" before the shrink; growing again must give zeros, not the old
  // content.
  s.Resize(6);
  EXPECT_EQ(0, std::memcmp(s.GetData(), "HE\0\0\0\0", 6));

  s.Reset();
  EXPECT_EQ(0u, s.GetSize());
  EXPECT_EQ(0u, s.Tell());
}

// A first Extend of an odd size, growth past it, and the content handed over whole.
TEST(ApiStreams, ExtendGrowAndTakeTheData)
{
  gmStreamBufferDynamic s;
  gmuint8* added = s.Extend(1385);
  ASSERT_NE(nullptr, added);
  for (int i = 0; i < 1385; ++i) added[i] = (gmuint8)(i * 7);
  ASSERT_TRUE(s.Seek(1385));
  std::string tail(3000, 'x');
  EXPECT_EQ(3000u, s.Write(tail.data(), 3000));
  ASSERT_EQ(4385u, s.GetSize());
  // Goes through GetData again, not added, because the growing write may have moved the buffer.
  for (int i = 0; i < 1385; ++i) ASSERT_EQ((gmuint8)(i * 7), s.GetData()[i]) << i;
  EXPECT_EQ(0, std::memcmp(s.GetData() + 1385, tail.data(), 3000));

  char byte;
  ASSERT_TRUE(s.Seek(4385));
  // Sets the end flag, so the check after TakeData shows that it gets cleared.
  s.Read(&byte, 1);
  ASSERT_TRUE(s.IsEndOfData());
  // The caller now owns the block and releases it with free.
  gmuint8* taken = s.TakeData();
  ASSERT_NE(nullptr, taken);
  EXPECT_EQ((gmuint8)(1000 * 7), taken[1000]);
  EXPECT_EQ('x', (char)taken[4384]);
  std::free(taken);
  EXPECT_EQ(0u, s.GetSize());
  EXPECT_EQ(0u, s.Tell());
  EXPECT_FALSE(s.IsEndOfData());
  EXPECT_EQ(nullptr, s.TakeData());
  EXPECT_EQ(2u, s.Write("ok", 2)); // usable again, as new
  EXPECT_EQ(0, std::memcmp(s.GetData(), "ok", 2));
}

TEST(ApiStreams, EndianSwitch)
{
  gmStreamBufferDynamic s;
  EXPECT_FALSE(s.GetSwapEndianOnWrite());
  // The expected values assume a little-endian host, where only big needs swapping.
  s.SetEndianOnWrite(GM_ENDIAN_BIG);
  EXPECT_TRUE(s.GetSwapEndianOnWrite());
  s.SetEndianOnWrite(GM_ENDIAN_NATIVE);
  EXPECT_FALSE(s.GetSwapEndianOnWrite());
  // Turns swapping back on, so the final false must come from choosing little.
  s.SetEndianOnWrite(GM_ENDIAN_BIG);
  s.SetEndianOnWrite(GM_ENDIAN_LITTLE);
  EXPECT_FALSE(s.GetSwapEndianOnWrite());
}

TEST(ApiStreams, StaticViewIsReadOnly)
{
  const char bytes[] = "abcdef";
  gmStreamBufferStatic s;
  s.Open(bytes, 6);
  EXPECT_EQ(6u, s.GetSize());
  EXPECT_EQ(0u, s.Write("xy", 2));
  EXPECT_EQ(0u, s.Tell());
  char buf[4] = {};
  ASSERT_TRUE(s.Seek(3));
  EXPECT_EQ(3u, s.Read(buf, 4));
  EXPECT_TRUE(s.IsEndOfData());
  EXPECT_EQ(0, std::memcmp(buf, "def", 3));
  EXPECT_EQ(0, std::memcmp(s.GetData(), "abcdef", 6));
}
