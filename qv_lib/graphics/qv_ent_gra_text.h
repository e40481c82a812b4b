#pragma once
// qv_ent_gra_text: a 3D text of an entity, a caption in a bitmap font facing the camera under
// the entity's root node, optionally wrapped to a width. It owns its text billboard node (held
// by the root) and decides the layout: where lines break, how high a line is and how wide the
// block is; the node places the character quads. It holds the chosen font file by grab, and the
// file whose glyph store the node draws with until another one with a glyph store replaces it.
// Made by its entity graphics' text list; engine update thread.

#include <vector>

#include "core/qv_scr_object.h"
#include "core/qv_string.h"
#include "core/qv_vector.h"

class qv_CBillboardTextSceneNode;
class qv_dat_font;
class qv_ent_graphics;

class qv_ent_gra_text : public qv_scr_object {
public:
  static const int typeID = 28;

  qv_ent_gra_text();

  int Create(qv_scr_object* owner);
  void Update() {}
  int Delete();
  int TypeID() override { return typeID; }

  // The caption, wrapped when word wrap is on; set only when it differs (by hash).
  qv_string& Caption() { return m_caption; }
  void Caption(qv_string const& text);
  void Caption(char const* text) { Caption(qv_string(text ? text : "")); }
  // An int empties the caption, whatever its value.
  void Caption(int value);
  void WordWrap(float width);
  float WordWrap() const { return m_wordWrap; }
  void Size(float size);
  float Size() const { return m_size; }
  float Width() const;
  float Height() const;
  int NbLines() const;
  // Cuts characters from the start, writing "..." in front, until the text fits the width or
  // only the dots are left.
  void TruncateStart(float width);
  void Font(char const* name);
  qv_string& Font();
  void Color(float r, float g, float b, float a);
  void Color(qv_vector& c) { Color(c.x(), c.y(), c.z(), c.w()); }
  qv_vector& Color() { return m_color; }
  void Position(float x, float y, float z);
  void Position(qv_vector& p) { Position(p.x(), p.y(), p.z()); }
  qv_vector Position() const { return qv_vector(m_position.x(), m_position.y(), m_position.z(), 0); }
  void Up(qv_vector& v) { Up(v.x(), v.y(), v.z()); }
  void Up(float x, float y, float z);
  qv_vector Up() const;
  void Visible(int on);
  int Visible() const;
  void Smooth(int value) { m_smooth = value; }
  int Smooth() const { return m_smooth; }

  qv_CBillboardTextSceneNode* Node() const { return m_node; }
  std::vector<qv_string> const& Lines() const { return m_lines; }

private:
  void breakText();
  void RemoveBreaks();
  void _RefreshMaterial();

  qv_ent_graphics* m_owner = nullptr;
  qv_CBillboardTextSceneNode* m_node = nullptr;
  float m_size = 17;
  int m_smooth = 0;
  float m_wordWrap = 0;
  qv_string m_caption;
  std::vector<qv_string> m_lines;
  qv_dat_font* m_font = nullptr;
  // The file whose glyph store the node uses (grabbed once more for it).
  qv_dat_font* m_nodeFont = nullptr;
  qv_vector m_color;
  qv_vector m_position;
};
