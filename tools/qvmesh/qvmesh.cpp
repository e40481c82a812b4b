/*
 * Turns a line-based description into cooked mesh and texture files in one pass. Build cuts the
 * text into lines and hands each directive to code that reads its words through Line. Mesh
 * directives add joints, geometry and keys to the one open MeshBuild, while a texture is painted
 * and written at once. The open mesh is written when a mesh, texture or variants line, or the end
 * of the text, closes it. Joints must come before the lines that name them, because names are
 * looked up as each line is read. A fault travels up as a false return, its message held in Line
 * until Build copies it out.
 */
#include "qvmesh.h"

#include <cmath>
#include <cstdlib>
#include <map>
#include <sstream>

#include <irrlicht.h>

#include "core/qv_buffer.h"
#include "core/qv_filebuffer.h"
#include "core/qv_string.h"
#include "data/qv_dat_file.h"
#include "graphics/qv_dat_mesh.h"
#include "CSkinnedMesh.h"

namespace qvmesh {

namespace {

using irr::core::vector3df;
typedef qvirr::CSkinnedMesh::SJoint SJoint;

// Channels read from a description may lie outside 0 to 1; ToColour clamps them when they are
// converted.
struct Colour {
  float r = 1, g = 1, b = 1, a = 1;
};

// The words of one line and the reading position, with the line number for messages.
class Line {
public:
  // Everything from the first '#' on is dropped, even inside a word, so no name can contain '#' or
  // white space. Without a '#', find returns npos and substr keeps the whole line.
  Line(std::string const& text, int number) : m_number(number) {
    std::istringstream words(text.substr(0, text.find('#')));
    for (std::string word; words >> word;) m_words.push_back(word);
  }

  bool Empty() const { return m_words.empty(); }
  bool Done() const { return m_next == m_words.size(); }

  // Hands out the next word and moves on; the other readers go through here, so the order of the
  // calls is the order of the words on the line.
  bool Word(std::string& out) {
    if (m_next >= m_words.size()) return Fail("missing a word");
    out = m_words[m_next++];
    return true;
  }

  bool Number(float& out) {
    std::string word;
    if (!Word(word)) return false;
    char* end = nullptr;
    double value = std::strtod(word.c_str(), &end);
    // The whole word must be a finite number: "12x" leaves *end at 'x' and is refused, as are
    // "inf" and "nan".
    if (end == word.c_str() || *end || !std::isfinite(value)) return Fail("not a number: " + word);
    out = float(value);
    return true;
  }

  // Both bounds are inclusive. A whole value may be written as "4.0", since it is read as a number
  // first.
  bool Whole(int& out, int low, int high) {
    float value;
    if (!Number(value)) return false;
    if (value != std::floor(value) || value < low || value > high)
      return Fail("expected a whole number from " + std::to_string(low) + " to " + std::to_string(high));
    out = int(value);
    return true;
  }

  bool Vector(vector3df& out) { return Number(out.X) && Number(out.Y) && Number(out.Z); }
  bool Paint(Colour& out) { return Number(out.r) && Number(out.g) && Number(out.b) && Number(out.a); }

  // Called after a directive's last word, so that surplus words are a fault instead of being
  // ignored.
  bool End() { return Done() || Fail("too many words"); }

  // Keeps only the first message, so a caller may add a general one after a failed read without
  // hiding the precise cause. It returns false so that it can end a chain of reads.
  bool Fail(std::string const& what) {
    if (m_error.empty()) m_error = "line " + std::to_string(m_number) + ": " + what;
    return false;
  }
  std::string const& Error() const { return m_error; }

private:
  std::vector<std::string> m_words;
  size_t m_next = 0;
  int m_number;
  std::string m_error;
};

// Scales to 0..255, clamps and cuts off the fraction: 0.5 gives 127.5 and so 127, while 1.2 gives
// 255. SColor takes alpha first.
irr::video::SColor ToColour(Colour const& c) {
  auto channel = [](float v) -> irr::u32 {
    float scaled = v * 255.0f;
    return scaled <= 0 ? 0 : scaled >= 255 ? 255 : irr::u32(scaled);
  };
  return irr::video::SColor(channel(c.a), channel(c.r), channel(c.g), channel(c.b));
}

// The mesh being described: its skeleton with each joint's bind position in mesh space.
struct MeshBuild {
  std::string name;
  qvirr::CSkinnedMesh* mesh = nullptr;
  std::map<std::string, SJoint*> joints;
  // Mesh-space positions from JointLine, which LimbLine uses as the ends of its tube.
  std::map<SJoint*, vector3df> bind;
  // Null for a root; WriteMesh finds the root joints by it.
  std::map<SJoint*, SJoint*> parent;
  // The newest buffer of the mesh, or null before the first geometry or buffer line. Weigh relies
  // on it being the last one in the mesh.
  irr::scene::SSkinMeshBuffer* buffer = nullptr;
  // In the order of the axes directive: right, forward, up, origin.
  vector3df axes[4] = {vector3df(1, 0, 0), vector3df(0, 1, 0), vector3df(0, 0, 1), vector3df(0, 0, 0)};

  // Makes buffer 0 on first use, so a buffer line ahead of all geometry starts buffer 0 and leaves
  // no empty one before it.
  irr::scene::SSkinMeshBuffer* Buffer() { return buffer ? buffer : (buffer = mesh->createBuffer()); }
};

// Returns the new vertex's index within its buffer. Callers check Room first, because AddTriangle
// stores indices in 16 bits.
irr::u32 AddVertex(irr::scene::SSkinMeshBuffer* buffer, vector3df const& p, vector3df const& n, float u, float v,
                   irr::video::SColor colour) {
  buffer->Vertices_Standard.push_back(irr::video::S3DVertex(p, n, colour, irr::core::vector2df(u, v)));
  return buffer->Vertices_Standard.size() - 1;
}

// A triangle facing its vertices' normals: (p1 - p0) x (p2 - p0) points outwards, as in
// Irrlicht's own meshes.
void AddTriangle(irr::scene::SSkinMeshBuffer* buffer, irr::u32 a, irr::u32 b, irr::u32 c) {
  irr::core::array<irr::video::S3DVertex>& v = buffer->Vertices_Standard;
  vector3df facing = (v[b].Pos - v[a].Pos).crossProduct(v[c].Pos - v[a].Pos);
  vector3df outwards = v[a].Normal + v[b].Normal + v[c].Normal;
  // Swapping two corners reverses the winding, so callers need not care about their order. With
  // corners (0,0,0), (0,1,0), (1,0,0) and normals along +Z, the cross product is (0,0,-1) and the
  // dot product -3, so b and c change places.
  if (facing.dotProduct(outwards) < 0) std::swap(b, c);
  buffer->Indices.push_back(irr::u16(a));
  buffer->Indices.push_back(irr::u16(b));
  buffer->Indices.push_back(irr::u16(c));
}

// Ties a vertex of the newest buffer to a joint. Zero strengths are left out, so the end rings of
// a limb carry one weight each instead of two.
void Weigh(qvirr::CSkinnedMesh* mesh, SJoint* joint, irr::u32 vertex, float strength) {
  if (!(strength > 0)) return;
  qvirr::CSkinnedMesh::SWeight* weight = mesh->createWeight(joint);
  // The weight names its buffer by position. The last position is right only while vertices go
  // into the newest buffer, and a buffer must already exist.
  weight->buffer_id = irr::u16(mesh->getMeshBuffers().size() - 1);
  weight->vertex_id = vertex;
  weight->strength = strength;
}

// With noneAllowed, "-" succeeds with a null joint, which the caller must test for; otherwise "-"
// is looked up like any other name.
bool FindJoint(MeshBuild& build, Line& line, SJoint*& joint, bool noneAllowed = false) {
  std::string name;
  if (!line.Word(name)) return false;
  if (noneAllowed && name == "-") {
    joint = nullptr;
    return true;
  }
  auto found = build.joints.find(name);
  if (found == build.joints.end()) return line.Fail("no joint " + name);
  joint = found->second;
  return true;
}

// Checks before anything is added. 65536 vertices are allowed because their highest index, 65535,
// still fits 16 bits; 65520 vertices plus a box's 24 make 65544 and are refused.
bool Room(irr::scene::SSkinMeshBuffer* buffer, irr::u32 more, Line& line) {
  return buffer->Vertices_Standard.size() + more <= 65536 || line.Fail("more than 65536 vertices in a buffer");
}

bool JointLine(MeshBuild& build, Line& line) {
  std::string name, parentName;
  vector3df offset;
  // The line is read to its end before the mesh is touched, so a malformed line adds no joint.
  if (!line.Word(name) || !line.Word(parentName) || !line.Vector(offset) || !line.End()) return false;
  if (build.joints.count(name)) return line.Fail("joint " + name + " twice");
  SJoint* parent = nullptr;
  if (parentName != "-") {
    auto found = build.joints.find(parentName);
    if (found == build.joints.end()) return line.Fail("no joint " + parentName);
    parent = found->second;
  }
  SJoint* joint = build.mesh->createJoint(parent);
  joint->Name = name.c_str();
  joint->Animatedscale = vector3df(1, 1, 1);
  joint->LocalMatrix.makeIdentity();
  joint->LocalMatrix.setTranslation(offset);
  joint->LocalAnimatedMatrix = joint->LocalMatrix;
  // The parent's global matrix is ready, since a parent must be declared first. The matrices hold
  // no rotation, so offsets add up: a parent at (0,1,0) and an offset of (0,2,0) put the joint at
  // (0,3,0).
  joint->GlobalMatrix = parent ? parent->GlobalMatrix * joint->LocalMatrix : joint->LocalMatrix;
  joint->GlobalAnimatedMatrix = joint->GlobalMatrix;
  // The inverse of the bind pose takes a mesh-space point into the joint's own space, which
  // skinning needs before it applies the animated pose.
  joint->GlobalInversedMatrix = joint->GlobalMatrix;
  joint->GlobalInversedMatrix.makeInverse();
  build.joints[name] = joint;
  build.bind[joint] = joint->GlobalMatrix.getTranslation();
  build.parent[joint] = parent;
  return true;
}

// "-" for the joint: a box that no joint pulls (a static mesh).
bool BoxLine(MeshBuild& build, Line& line) {
  SJoint* joint = nullptr;
  vector3df centre, size;
  Colour paint;
  if (!FindJoint(build, line, joint, true) || !line.Vector(centre) || !line.Vector(size) || !line.Paint(paint) ||
      !line.End())
    return false;
  irr::scene::SSkinMeshBuffer* buffer = build.Buffer();
  // Six faces of four corners: corners are not shared between faces, because each face needs its
  // own flat normal.
  if (!Room(buffer, 24, line)) return false;
  irr::video::SColor colour = ToColour(paint);
  vector3df half = size * 0.5f;
  // Each face: its normal and the two axes across it.
  struct Face {
    vector3df normal, u, v;
  } const faces[6] = {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}},  {{-1, 0, 0}, {0, -1, 0}, {0, 0, 1}},
                      {{0, 1, 0}, {-1, 0, 0}, {0, 0, 1}}, {{0, -1, 0}, {1, 0, 0}, {0, 0, 1}},
                      {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}},  {{0, 0, -1}, {1, 0, 0}, {0, -1, 0}}};
  for (Face const& f : faces) {
    irr::u32 corner[4];
    // The four sign pairs go round the face in order, so the triangles 0 1 2 and 0 2 3 below share
    // a diagonal and cover it.
    float const us[4] = {-1, 1, 1, -1};
    float const vs[4] = {-1, -1, 1, 1};
    for (int k = 0; k < 4; ++k) {
      // First a corner of the cube from -1 to 1, then scaled by half the size and moved. For the
      // first face and k = 0 it is (1,-1,-1); with size (2,4,6) and centre 0 that becomes
      // (1,-2,-3), with texture coordinates (0,1).
      vector3df p = f.normal + f.u * us[k] + f.v * vs[k];
      p = centre + vector3df(p.X * half.X, p.Y * half.Y, p.Z * half.Z);
      corner[k] = AddVertex(buffer, p, f.normal, (us[k] + 1) / 2, (1 - vs[k]) / 2, colour);
      if (joint) Weigh(build.mesh, joint, corner[k], 1);
    }
    AddTriangle(buffer, corner[0], corner[1], corner[2]);
    AddTriangle(buffer, corner[0], corner[2], corner[3]);
  }
  return true;
}

bool LimbLine(MeshBuild& build, Line& line) {
  SJoint *from, *to;
  float radius;
  int rings, sides;
  Colour paint;
  if (!FindJoint(build, line, from) || !FindJoint(build, line, to) || !line.Number(radius) ||
      !line.Whole(rings, 2, 64) || !line.Whole(sides, 3, 64) || !line.Paint(paint) || !line.End())
    return false;
  vector3df a = build.bind[from], b = build.bind[to];
  vector3df axis = b - a;
  // Without a length there is no direction to normalize or to build the rings around.
  if (axis.getLength() == 0) return line.Fail("the two joints of a limb lie at one place");
  axis.normalize();
  // Two directions across the limb.
  vector3df across = std::fabs(axis.Z) < 0.9f ? axis.crossProduct(vector3df(0, 0, 1)) : axis.crossProduct(vector3df(1, 0, 0));
  // The cross product has length 1 only when the axis is at right angles to the reference. The
  // reference changes from Z to X for an axis near Z, where the product would shrink towards zero.
  across.normalize();
  vector3df other = axis.crossProduct(across);
  irr::scene::SSkinMeshBuffer* buffer = build.Buffer();
  // Each ring has one vertex more than its sides: the last lies where the first does but has
  // texture coordinate 1 instead of 0, so the texture closes without running backwards.
  if (!Room(buffer, irr::u32(rings * (sides + 1)), line)) return false;
  irr::video::SColor colour = ToColour(paint);
  // The buffer may already hold other shapes, so the tube's indices start from here.
  irr::u32 first = buffer->Vertices_Standard.size();
  for (int i = 0; i < rings; ++i) {
    // The minimum of two rings keeps the divisor above zero. Three rings give t = 0, 0.5 and 1.
    float t = float(i) / float(rings - 1);
    vector3df centre = a + (b - a) * t;
    for (int j = 0; j <= sides; ++j) {
      float angle = 2 * irr::core::PI * float(j) / float(sides);
      vector3df normal = across * std::cos(angle) + other * std::sin(angle);
      irr::u32 vertex = AddVertex(buffer, centre + normal * radius, normal, float(j) / float(sides), t, colour);
      // The two weights add up to 1: the middle one of three rings follows each joint by half.
      Weigh(build.mesh, from, vertex, 1 - t);
      Weigh(build.mesh, to, vertex, t);
    }
  }
  for (int i = 0; i + 1 < rings; ++i) {
    for (int j = 0; j < sides; ++j) {
      // p is a vertex and q the one at the same angle on the next ring. With 3 sides a ring takes
      // 4 vertices, so i = 1, j = 2 gives first + 6 and first + 10.
      irr::u32 p = first + irr::u32(i * (sides + 1) + j);
      irr::u32 q = p + irr::u32(sides + 1);
      AddTriangle(buffer, p, p + 1, q + 1);
      AddTriangle(buffer, p, q + 1, q);
    }
  }
  return true;
}

// The joint, the kind and the frame are common to all keys; the kind then decides which words
// follow. The key is created only once the whole line has been read.
bool KeyLine(MeshBuild& build, Line& line) {
  SJoint* joint;
  std::string kind;
  float frame;
  if (!FindJoint(build, line, joint) || !line.Word(kind) || !line.Number(frame)) return false;
  vector3df v;
  if (kind == "pos" || kind == "scale") {
    if (!line.Vector(v) || !line.End()) return false;
    if (kind == "pos") {
      qvirr::CSkinnedMesh::SPositionKey* key = build.mesh->createPositionKey(joint);
      key->frame = frame;
      key->position = v;
    } else {
      qvirr::CSkinnedMesh::SScaleKey* key = build.mesh->createScaleKey(joint);
      key->frame = frame;
      key->scale = v;
    }
    return true;
  }
  if (kind != "turn") return line.Fail("no key kind " + kind);
  float degrees;
  if (!line.Vector(v) || !line.Number(degrees) || !line.End()) return false;
  // A zero axis cannot be normalized, so it is refused here.
  if (v.getLength() == 0) return line.Fail("a turn about no axis");
  v.normalize();
  // A turn by the angle about the axis, counter-clockwise seen from the axis' tip.
  float half = degrees * irr::core::DEGTORAD / 2;
  qvirr::CSkinnedMesh::SRotationKey* key = build.mesh->createRotationKey(joint);
  key->frame = frame;
  // A unit quaternion holds half the angle: 90 degrees about Z gives about (0, 0, 0.707, 0.707).
  key->rotation.set(v.X * std::sin(half), v.Y * std::sin(half), v.Z * std::sin(half), std::cos(half));
  return true;
}

// The file buffer writes the magic first; the folders on the way are made when missing.
bool WriteFile(std::string const& path, qv_buffer& body) {
  qv_dat_file file(nullptr);
  file.Path(qv_string(path.c_str()));
  qv_filebuffer out(&file, true);
  out.Pack(reinterpret_cast<char const*>(body.GetData()), int(body.GetSize()));
  // The two bytes beyond the body are the magic; any other count is reported as a failed write.
  return out.Flush() == int(body.GetSize()) + 2;
}

// The mesh is written as described, not finalized: the engine pads and cleans the keys and
// normalises the weights when it loads the file.
bool WriteMesh(MeshBuild& build, std::string const& out, std::vector<std::string>& written, std::string& error) {
  // Parentless joints are entered as roots by hand, because the mesh is not finalized before it is
  // written.
  irr::core::array<SJoint*>& joints = build.mesh->getAllJoints();
  for (irr::u32 i = 0; i < joints.size(); ++i)
    if (!build.parent[joints[i]]) build.mesh->getRootJoints().push_back(joints[i]);
  qv_dat_mesh data(nullptr);
  data.Mesh(build.mesh);
  data.RightAxis().Set(build.axes[0]);
  data.ForwardAxis().Set(build.axes[1]);
  data.UpAxis().Set(build.axes[2]);
  data.Origin().Set(build.axes[3]);
  std::string relative = "meshes/" + build.name;
  qv_buffer body;
  qv_string refusal;
  if (!data.Write(body, refusal)) {
    error = "mesh " + build.name + ": " + (char const*)refusal;
    return false;
  }
  if (!WriteFile(out + relative, body)) {
    error = "mesh " + build.name + ": cannot write " + out + relative;
    return false;
  }
  // Listed only after the file is complete, so a failed mesh does not appear among the files
  // written.
  written.push_back(relative);
  return true;
}

// One pixel in the order the GL takes it: 16 bits R5 G5 B5 A1 (little-endian word), 32 bits
// R G B A, 8 bits alpha.
void PackPixel(std::string& pixels, int depth, irr::video::SColor c) {
  if (depth == 32) {
    pixels += char(c.getRed());
    pixels += char(c.getGreen());
    pixels += char(c.getBlue());
    pixels += char(c.getAlpha());
  } else if (depth == 16) {
    // Each colour keeps its top five bits, and alpha becomes one bit, set from 128 up. Opaque red
    // gives 31 << 11 | 1 = 0xF801, stored as the bytes 01 F8.
    unsigned word = ((c.getRed() >> 3) << 11) | ((c.getGreen() >> 3) << 6) | ((c.getBlue() >> 3) << 1) |
                    (c.getAlpha() >= 128 ? 1 : 0);
    pixels += char(word & 0xFF);
    pixels += char(word >> 8);
  } else {
    // Depth 8 keeps alpha alone, so the red, green and blue of the description have no effect.
    pixels += char(c.getAlpha());
  }
}

// Reads the whole line before painting, then writes a head file with depth and mip-map flag, and
// one pixel file for each variant.
bool TextureLine(Line& line, std::vector<int> const& variants, std::string const& out,
                 std::vector<std::string>& written) {
  std::string name, pattern;
  int width, height, depth, mipmap;
  if (!line.Word(name) || !line.Whole(width, 1, 4096) || !line.Whole(height, 1, 4096) ||
      !line.Whole(depth, 8, 32) || !line.Whole(mipmap, 0, 1) || !line.Word(pattern))
    return false;
  // The range check above still lets through values such as 24, for which PackPixel has no layout.
  if (depth != 8 && depth != 16 && depth != 32) return line.Fail("a depth other than 8, 16 and 32");
  Colour one, two;
  float count = 1;
  if (pattern == "solid") {
    if (!line.Paint(one)) return false;
    two = one;
  } else if (pattern == "checker" || pattern == "stripes") {
    // A missing or bad word keeps its own message from Line; the general text appears when the
    // count is below 1.
    if (!line.Number(count) || !(count >= 1) || !line.Paint(one) || !line.Paint(two))
      return line.Fail("a pattern needs a count of at least 1 and two colours");
  } else if (pattern == "gradient") {
    if (!line.Paint(one) || !line.Paint(two)) return false;
  } else {
    return line.Fail("no pattern " + pattern);
  }
  if (!line.End()) return false;

  std::string pixels;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      Colour c = one;
      if (pattern == "checker") {
        // At least one pixel, so a count larger than the width cannot cause a division by zero.
        // Width 64 and count 8 give cells of 8 pixels; width 10 and count 3 give cells of 3 and a
        // leftover column at x = 9.
        int cell = std::max(1, int(float(width) / count));
        int cellY = std::max(1, int(float(height) / count));
        if ((x / cell + y / cellY) % 2) c = two;
      } else if (pattern == "stripes") {
        // Finds the band a row lies in: with height 64 and 4 stripes, rows 16 to 31 are band 1 and
        // take the second colour.
        if (int(float(y) * count / float(height)) % 2) c = two;
      } else if (pattern == "gradient") {
        // The last row reaches exactly 1 and so the second colour; a texture one row high stays at
        // the first.
        float t = height > 1 ? float(y) / float(height - 1) : 0;
        c.r = one.r + (two.r - one.r) * t;
        c.g = one.g + (two.g - one.g) * t;
        c.b = one.b + (two.b - one.b) * t;
        c.a = one.a + (two.a - one.a) * t;
      }
      PackPixel(pixels, depth, ToColour(c));
    }
  }

  std::string relative = "textures/" + name;
  qv_buffer head;
  head.Pack((unsigned char)depth).Pack((unsigned char)mipmap);
  if (!WriteFile(out + relative, head)) return line.Fail("cannot write " + out + relative);
  written.push_back(relative);
  // Every variant gets the same pixels and size, under the texture's name plus a dot and its
  // number. With no variants, only the head file is written.
  for (int k : variants) {
    std::string file = relative + "." + std::to_string(k);
    qv_buffer body;
    body.Pack((unsigned short)width).Pack((unsigned short)height).Pack(pixels.data(), int(pixels.size()));
    if (!WriteFile(out + file, body)) return line.Fail("cannot write " + out + file);
    written.push_back(file);
  }
  return true;
}

}  // namespace

bool Build(std::string const& description, std::string const& out, std::vector<std::string>& written,
           std::string& error) {
  std::istringstream lines(description);
  std::string text;
  int number = 0;
  MeshBuild* build = nullptr;
  std::vector<int> variants = {4};
  bool ok = true;
  // Writes and frees the open mesh, and succeeds when there is none. The mesh is released even if
  // writing fails, and build becomes null so that it is not freed again at the end.
  auto finish = [&]() {
    if (!build) return true;
    bool done = WriteMesh(*build, out, written, error);
    build->mesh->drop();
    delete build;
    build = nullptr;
    return done;
  };
  while (ok && std::getline(lines, text)) {
    Line line(text, ++number);
    if (line.Empty()) continue;
    std::string directive;
    line.Word(directive);
    // These directives end the open mesh before they are carried out, so files are written in the
    // order of the description.
    if (directive == "mesh" || directive == "texture" || directive == "variants") {
      ok = finish();
      if (!ok) break;
    }
    if (directive == "mesh") {
      std::string name;
      ok = line.Word(name) && line.End();
      if (ok) {
        build = new MeshBuild();
        build->name = name;
        build->mesh = new qvirr::CSkinnedMesh();
      }
    } else if (directive == "texture") {
      ok = TextureLine(line, variants, out, written);
    } else if (directive == "variants") {
      // The new list replaces the old one and holds for later textures until the next variants
      // line.
      variants.clear();
      for (int k; ok && !line.Done();) {
        ok = line.Whole(k, 1, 9);
        if (ok) variants.push_back(k);
      }
    } else if (!build) {
      ok = line.Fail(directive + " outside a mesh");
    } else if (directive == "axes") {
      for (int i = 0; ok && i < 4; ++i) ok = line.Vector(build->axes[i]);
      ok = ok && line.End();
    } else if (directive == "buffer") {
      ok = line.End();
      // Later shapes go into this buffer, with vertex indices counted from 0 again.
      if (ok) build->buffer = build->mesh->createBuffer();
    } else if (directive == "joint") {
      ok = JointLine(*build, line);
    } else if (directive == "box") {
      ok = BoxLine(*build, line);
    } else if (directive == "limb") {
      ok = LimbLine(*build, line);
    } else if (directive == "key") {
      ok = KeyLine(*build, line);
    } else {
      ok = line.Fail("no directive " + directive);
    }
    if (!ok && error.empty()) error = line.Error();
  }
  // No directive follows the last mesh, so it is written here.
  if (ok) return finish();
  // After a faulty line the open mesh is dropped unwritten.
  if (build) {
    build->mesh->drop();
    delete build;
  }
  return false;
}

}  // namespace qvmesh
