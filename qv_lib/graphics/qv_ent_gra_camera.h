#pragma once
// A camera of an entity: the engine's camera node under the entity's root, looking along its
// forward axis, with the field of view, viewport and flags that scripts set. It is in the render
// window's camera list while it lives; each frame the window lets it set up its projection for
// the landscape screen, become its scene's active camera, clear the depth buffer of its viewport
// and draw its scene there. Made by its entity graphics' list; update thread (start-up scripts
// make cameras on the main thread).

#include "core/qv_vector.h"
#include "graphics/qv_ent_gra_component.h"
#include "CCameraSceneNode.h"

class qv_ent_graphics;
class qv_gra_window;

class qv_ent_gra_camera : public qv_ent_gra_component {
public:
  static const int typeID = 27;
  // The project description's aspect ratio when it gives none.
  static constexpr float kDefaultAspectRatio = 0.695652f;

  qv_ent_gra_camera();

  int Create(qv_scr_object* owner);
  void Update();
  void Delete();
  int TypeID() override;

  void Fov(float degrees) { m_fov = degrees; }
  float Fov() const { return m_fov; }
  void NearClip(float distance);
  float NearClip() const;
  void FarClip(float distance);
  float FarClip() const;
  void Orthogonal(int on);
  int Orthogonal() const;
  // Fractions of the portrait layer: left, right, top, bottom.
  void Viewport(float x1, float x2, float y1, float y2);
  // Scripts read a zero vector, not the fractions.
  qv_vector Viewport() const { return qv_vector(0, 0, 0, 0); }
  void PostFX(int n) { m_postFX = n > 0; }
  int PostFX() const { return m_postFX ? 1 : 0; }
  void Bloom(int n) { m_bloom = n > 0; }
  int Bloom() const { return m_bloom ? 1 : 0; }
  void Shadows(int n) { m_shadows = n > 0; }
  int Shadows() const { return m_shadows ? 1 : 0; }
  // Shadows are not drawn: these keep nothing.
  void SetShadowColor(float, float, float, float) {}
  void SetShadowPosition(float, float, float) {}
  void SetShadowFOV(float) {}
  void SetShadowNearClip(float) {}
  void SetShadowFarClip(float) {}
  void SetShadowTarget(float, float, float) {}
  void AddShadowsToEntity(char const*) {}
  void AddShadowsToEntityMesh(char const*, char const*, int) {}

  // The point on the far plane under the screen point (x, y) of the picture as the player sees
  // it, in pixels (truncated); w = 0.
  qv_vector Get3DPoint(float x, float y);

  qvirr::CCameraSceneNode* Node() const { return m_node; }

private:
  qv_gra_window* Window() const;

  float m_viewport[4] = {0, 1, 0, 1};  // x1, x2, y1, y2
  qvirr::CCameraSceneNode* m_node = nullptr;
  qv_ent_graphics* m_owner = nullptr;
  bool m_postFX = false;
  bool m_bloom = false;
  bool m_shadows = false;
  float m_fov = 60;
};
