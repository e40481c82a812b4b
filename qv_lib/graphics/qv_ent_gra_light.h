#pragma once
// A light of an entity: the engine's light node under the entity's root, so it moves with the
// entity and a spot or directional light shines along its forward axis. Scripts tune the light
// data of the node (type, radius, cones, fall-off, attenuation, colours) and keep their own copy
// of the diffuse colour. Without a node every setter does nothing, the float getters read 1,
// the type 0 and the vectors zero. Made by its entity graphics' list; update thread (start-up
// scripts make lights on the main thread).

#include "core/qv_vector.h"
#include "graphics/qv_ent_gra_component.h"
#include "CLightSceneNode.h"

class qv_ent_graphics;

class qv_ent_gra_light : public qv_ent_gra_component {
public:
  static const int typeID = 37;

  qv_ent_gra_light();

  int Create(qv_scr_object* owner);
  void Delete();
  int TypeID() override;

  // The radius alone: the attenuation stays as it is.
  void Radius(float radius);
  float Radius() const;
  void OuterCone(float degrees);
  float OuterCone() const;
  void InnerCone(float degrees);
  float InnerCone() const;
  void FallOff(float falloff);
  float FallOff() const;
  // Any value is stored: 0 point, 1 spot, 2 directional.
  void Type(int type);
  int Type() const;
  void Attenuation(float constant, float linear, float quadratic);
  void AmbientColor(float r, float g, float b, float a);
  void SpecularColor(float r, float g, float b, float a);
  void DiffuseColor(qv_vector& colour);
  void DiffuseColor(float r, float g, float b, float a);
  void DiffuseColor(float v);
  qv_vector& DiffuseColor() { return m_diffuse; }


  qvirr::CLightSceneNode* Node() const { return m_node; }

private:
  qvirr::CLightSceneNode* m_node = nullptr;
  qv_ent_graphics* m_owner = nullptr;
  qv_vector m_diffuse;
  int m_type = 0;
};
