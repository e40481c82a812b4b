#pragma once
// A script library in memory: the string pool and the functions of one compiled
// source, as the compiler builds it and as gmReadLibrary decodes and validates it.
// It owns plain data only (no machine objects); the loader turns a validated image
// into function objects. Used by whichever thread compiles or loads; not shared.
//
// Byte layout (little-endian, fixed widths):
//   "QSL1"  u16 version (1)  u16 flags (bit 0 = debug data)  u32 total length
//   u32 string count; per string: u32 length, bytes
//   u32 function count; per function:
//       u32 name (string index or kGmNoName)  u16 params  u16 registers
//       u32 instruction count, u32 instructions
//       u32 constant count; per constant u8 tag + u32 payload
//           (1 int bits, 2 float bits, 3 string index, 5 function index)
//       debug only: u32 byte length + line table: per entry varint pc delta, varint
//           zigzag line delta (the first entry is at pc 0 from line 0; later deltas
//           are > 0; a line holds until the next entry);
//           u16 local count; per local u32 name, u16 register, u32 start pc, u32 end pc
//   u32 root function index;  u32 CRC-32 (IEEE) of all bytes before it
// The total length counts every byte, CRC included, and equals the data size.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

const uint32_t kGmNoName = 0xFFFFFFFFu;
const uint16_t kGmLibVersion = 1;
const uint16_t kGmLibFlagDebug = 1;
const uint32_t kGmLibMaxSize = 16u * 1024u * 1024u;
const uint32_t kGmLibMaxFunctions = 65535;
const uint32_t kGmLibMaxConstants = 65535;   // per function

struct gmLibConstant
{
    uint8_t m_tag;       // gmConstantTag
    uint32_t m_value;    // int bits, float bits, string index or function index
};

struct gmLibLocal
{
    uint32_t m_name;      // string index
    uint16_t m_register;
    uint32_t m_startPc;   // first pc where the name is bound
    uint32_t m_endPc;     // one past the last; start <= end <= instruction count
};

struct gmLibFunction
{
    uint32_t m_name = kGmNoName;   // string index (debug data) or kGmNoName
    uint16_t m_params = 0;
    uint16_t m_registers = 0;
    std::vector<uint32_t> m_code;
    std::vector<gmLibConstant> m_constants;
    std::vector<uint32_t> m_lines;       // debug: the source line of each pc (empty otherwise)
    std::vector<gmLibLocal> m_locals;    // debug: local names
};

struct gmLibImage
{
    bool m_debug = false;
    std::vector<std::string> m_strings;
    std::vector<gmLibFunction> m_functions;
    uint32_t m_root = 0;
};

// Decodes and validates a whole library (every check the VM relies on, see gmOpcodes.h).
// On failure returns false with a short reason ("bad magic", "bad CRC", ...) and leaves
// out in an unspecified state. checkCrc false serves fuzzing builds only.
bool gmReadLibrary(const void* data, size_t size, bool checkCrc, gmLibImage& out, std::string& reason);

// Checks one decoded function against its image (used by gmReadLibrary and by the
// compiler's own self-check). Returns false with a reason.
bool gmValidateFunction(const gmLibImage& image, size_t index, std::string& reason);

// Encodes an image, byte for byte as above; deterministic. Returns false when the image
// would break a limit of the format (the compiler never produces such an image).
bool gmWriteLibrary(const gmLibImage& image, std::vector<unsigned char>& out);

// CRC-32 (IEEE 802.3, reflected, as zlib computes it).
uint32_t gmCrc32(const void* data, size_t size);

// The disassembly of an image, one line per instruction, with constants and debug data.
void gmDisassembleImage(const gmLibImage& image, std::string& out);
