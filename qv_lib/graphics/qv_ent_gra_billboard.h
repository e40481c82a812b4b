#pragma once
// qv_ent_gra_billboard: a billboard of an entity, a camera-facing textured quad under the
// entity's root node, with top and bottom colours and a timed alpha fade that runs a script
// function once when it ends. It owns its node (held by the root) and holds its texture through
// the textures folder and its fade function for the collector until the function has run, is
// replaced or the billboard is deleted. Made by its entity graphics' billboard list and updated
// by it every frame; engine update thread.

#include <gmFunctionObject.h>
#include <gmGCRoot.h>

#include "core/qv_scr_object.h"
#include "core/qv_string.h"
#include "core/qv_vector.h"

namespace qvirr {
class CBillboardSceneNode;
}
class qv_dat_texture;
class qv_ent_graphics;

class qv_ent_gra_billboard : public qv_scr_object {
public:
  static const int typeID = 33;

  qv_ent_gra_billboard();

  int Create(qv_scr_object* owner);
  // Advances a running fade by the project clock's frame time.
  void Update();
  void Delete();
  int TypeID() override { return typeID; }

  void Visible(int on);
  int Visible() const;
  // 0 solid, 1 additive, 2 blended by the texture's alpha; any other mode changes nothing.
  void Transparency(int mode);
  void BackFaceCulling(int on);
  int BackFaceCulling() const;
  void Size(float width, float height);
  qv_vector Size() const;
  qv_vector Position() const;
  void Position(float x, float y, float z);
  void Position(qv_vector& p) { Position(p.x(), p.y(), p.z()); }
  qv_vector Up() const;
  void Up(qv_vector& up) { Up(up.x(), up.y(), up.z()); }
  void Up(float x, float y, float z);
  void TopColor(float r, float g, float b, float a);
  void TopColor(qv_vector& c) { TopColor(c.x(), c.y(), c.z(), c.w()); }
  qv_vector& TopColor() { return m_topColor; }
  void BottomColor(float r, float g, float b, float a);
  void BottomColor(qv_vector& c) { BottomColor(c.x(), c.y(), c.z(), c.w()); }
  qv_vector& BottomColor() { return m_bottomColor; }
  // By name from the textures folder; an empty name only removes the texture.
  void Texture(qv_string const& name);
  // Removes the texture, whatever the number.
  void Texture(int);
  qv_string& Texture();
  // Replaces any running fade (and its function, which is then never called).
  void Fade(float from, float to, float seconds, gmFunctionObject* callback);

  qvirr::CBillboardSceneNode* Node() const { return m_node; }
  float FadeTimeLeft() const { return m_fadeLeft; }

private:
  void ApplyColors();

  qvirr::CBillboardSceneNode* m_node = nullptr;
  qv_ent_graphics* m_owner = nullptr;
  qv_dat_texture* m_texture = nullptr;
  qv_vector m_topColor;
  qv_vector m_bottomColor;
  float m_fadeFrom = 0;
  float m_fadeTo = 0;
  float m_fadeDuration = 0;
  float m_fadeLeft = 0;
  gmGCRoot<gmFunctionObject> m_fadeCallback;
};
