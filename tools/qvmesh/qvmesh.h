#pragma once
// qvmesh: writes cooked meshes and cooked textures from a compact text description of its own,
// since the engine imports no model or image files. One description holds any number of meshes
// (joints with bind offsets, boxes and limb tubes weighted to them, keys) and textures made of
// procedural pixels; each becomes its cooked file(s) below an output folder ("meshes/",
// "textures/"). Runs on one thread; linked into the `qvmesh` program and the tests.
//
// The description, one directive a line ('#' starts a comment; numbers are decimal):
//   mesh NAME                          a new mesh; the lines below it until the next mesh or
//                                      texture belong to it
//   axes RX RY RZ FX FY FZ UX UY UZ OX OY OZ
//                                      the model's right, forward and up axes and its origin
//                                      (default: X, Y, Z and 0)
//   buffer                             starts the next mesh buffer (one material each); the
//                                      first geometry starts buffer 0
//   joint NAME PARENT X Y Z            a joint at that offset from its parent ("-": a root)
//   box JOINT CX CY CZ SX SY SZ R G B A
//                                      a box of that centre and size (mesh space, bind pose),
//                                      vertex colour R G B A (0 to 1), pulled by the joint
//                                      ("-": by none, a static mesh)
//   limb FROM TO RADIUS RINGS SIDES R G B A
//                                      an open tube from joint FROM to joint TO, each ring
//                                      pulled by the two in proportion to where it lies
//   key JOINT pos FRAME X Y Z          keys of the joint
//   key JOINT turn FRAME AX AY AZ DEGREES
//   key JOINT scale FRAME X Y Z
//   variants K...                      the texture variants whose pixel files textures after
//                                      this line get (default 4)
//   texture NAME WIDTH HEIGHT DEPTH MIPMAP PATTERN...
//                                      a texture of depth 16, 32 or 8 with the mip-map flag
//                                      0 or 1; PATTERN is one of
//                                        solid R G B A
//                                        checker CELLS R G B A R G B A
//                                        stripes COUNT R G B A R G B A   (horizontal bands)
//                                        gradient R G B A R G B A        (top row to bottom row)

#include <string>
#include <vector>

namespace qvmesh {

// Builds every mesh and texture of the description and writes them below `out` (which ends
// in '/'), adding each file's path relative to `out` to `written`. Returns true when everything
// was written; otherwise `error` says what and where ("line N: ..."), and the files written
// before the fault stay.
bool Build(std::string const& description, std::string const& out, std::vector<std::string>& written,
           std::string& error);

}  // namespace qvmesh
