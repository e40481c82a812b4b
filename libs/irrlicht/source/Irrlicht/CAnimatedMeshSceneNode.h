#pragma once
// The engine's animated-mesh node: shows a mesh under the row-matrix transform, with its frame
// range and current frame in floats. It never animates itself from the clock and never poses or
// skins its mesh when drawn (its owner does that once a frame); it records how many render passes
// accepted it at its last registration. An animated skinned mesh is shown through a copy of its
// buffers owned by the node (the skeleton stays shared with the source, which the copy holds).
// Its bone nodes are children; nodes of other owners hung on them go back to their own home node
// before the bones go. Made with new by the mesh component; update thread.

#include <irrlicht.h>

#include "CRowMatrixNode.h"

namespace qvirr {

class CAnimatedMeshSceneNode final : public CRowMatrixNode<irr::scene::IAnimatedMeshSceneNode> {
public:
  CAnimatedMeshSceneNode(irr::scene::IAnimatedMesh* mesh, irr::scene::ISceneNode* parent,
                         irr::scene::ISceneManager* manager, irr::s32 id,
                         const irr::core::vector3df& position = irr::core::vector3df(0, 0, 0),
                         const irr::core::vector3df& rotation = irr::core::vector3df(0, 0, 0),
                         const irr::core::vector3df& scale = irr::core::vector3df(1, 1, 1));
  ~CAnimatedMeshSceneNode() override;

  // The mesh and its frames.
  void setMesh(irr::scene::IAnimatedMesh* mesh) override;
  // Shows nothing any more (the owner's mesh data has no mesh).
  void clearMesh();
  irr::scene::IAnimatedMesh* getMesh() override { return m_mesh; }
  irr::scene::IMesh* getMeshForCurrentFrame(bool animate);
  void setFrameLoop(irr::f32 begin, irr::f32 end);
  bool setFrameLoop(irr::s32 begin, irr::s32 end) override;
  void setCurrentFrame(irr::f32 frame) override;
  void setAnimationSpeed(irr::f32 framesPerSecond) override { m_framesPerMs = framesPerSecond * 0.001f; }
  irr::f32 getAnimationSpeed() const override { return m_framesPerMs / 0.001f; }
  irr::f32 getFramesPerMs() const { return m_framesPerMs; }
  irr::f32 getFrameNr() const override { return m_currentFrame; }
  // The frame as given, outside the range too: the owner advances and wraps it itself.
  void setFrameNr(irr::f32 frame) { m_currentFrame = frame; }
  irr::s32 getStartFrame() const override;
  irr::s32 getEndFrame() const override;
  irr::f32 getStartFrameF() const { return m_startFrame; }
  irr::f32 getEndFrameF() const { return m_endFrame; }
  irr::u32 getLastAnimateTime() const { return m_lastAnimateTime; }
  // Kept for Irrlicht's interface; the node never plays its animation itself, so the end
  // callback is never called.
  void setLoopMode(bool playAnimationLooped) override { m_looping = playAnimationLooped; }
  bool getLoopMode() const override { return m_looping; }
  void setAnimationEndCallback(irr::scene::IAnimationEndCallBack* callback = 0) override;

  // How many passes accepted the node at its last registration (0: culled); the owner writes it
  // too when it shows or hides the node.
  irr::u32 getOnScreenCount() const { return m_onScreen; }
  void setOnScreenCount(irr::u32 count) { m_onScreen = count; }

  // Scene-node work.
  void OnAnimate(irr::u32 timeMs) override;
  void OnRegisterSceneNode() override;
  void render() override;
  const irr::core::aabbox3d<irr::f32>& getBoundingBox() const override { return m_box; }
  irr::video::SMaterial& getMaterial(irr::u32 i) override;
  irr::u32 getMaterialCount() const override { return m_materials.size(); }
  irr::scene::ESCENE_NODE_TYPE getType() const override { return irr::scene::ESNT_ANIMATED_MESH; }
  void setReadOnlyMaterials(bool readonly) override { m_readOnlyMaterials = readonly; }
  bool isReadOnlyMaterials() const override { return m_readOnlyMaterials; }
  bool removeChild(irr::scene::ISceneNode* child) override;
  void removeAll() override;
  void remove() override;
  irr::scene::ISceneNode* clone(irr::scene::ISceneNode* newParent = 0, irr::scene::ISceneManager* newManager = 0) override;
  void serializeAttributes(irr::io::IAttributes* out, irr::io::SAttributeReadWriteOptions* options = 0) const override;
  void deserializeAttributes(irr::io::IAttributes* in, irr::io::SAttributeReadWriteOptions* options = 0) override;

  // Bone nodes, one per joint of a skinned mesh, made on first use.
  void checkJoints();
  irr::scene::IBoneSceneNode* getJointNode(const irr::c8* jointName) override;
  irr::scene::IBoneSceneNode* getJointNode(irr::u32 jointID) override;
  irr::u32 getJointCount() const override;
  void setJointMode(irr::scene::E_JOINT_UPDATE_ON_RENDER mode) override;
  void setTransitionTime(irr::f32 time) override { m_transitionTime = time; }
  // Copies the posed joints into the bone nodes and, when asked, rebuilds the absolute
  // transforms below them.
  void animateJoints(bool calculateAbsolutePositions = true) override;
  void setRenderFromIdentity(bool on) override { m_renderFromIdentity = on; }
  // Where a node of this class goes back to when a bone it hangs on goes away.
  void setHomeNode(irr::scene::ISceneNode* home) { m_home = home; }
  irr::scene::ISceneNode* getHomeNode() const { return m_home; }

  // Parts of Irrlicht's interface the engine has no use for.
  irr::scene::IShadowVolumeSceneNode* addShadowVolumeSceneNode(const irr::scene::IMesh* shadowMesh = 0, irr::s32 id = -1,
                                                               bool zfailmethod = true,
                                                               irr::f32 infinity = 1000.0f) override;
  bool setMD2Animation(irr::scene::EMD2_ANIMATION_TYPE anim) override;
  bool setMD2Animation(const irr::c8* animationName) override;
  const irr::scene::SMD3QuaternionTag* getMD3TagTransformation(const irr::core::stringc& tagname) override;

private:
  irr::f32 frameCount() const;
  // Known from setMesh on (a mesh keeps its type); every draw asks.
  bool isSkinned() const { return m_skinned; }
  // Sends the foreign nodes on the bones home, then removes the bones.
  void releaseJointNodes();

  irr::scene::IAnimatedMesh* m_mesh;
  bool m_skinned;
  irr::f32 m_startFrame;
  irr::f32 m_endFrame;
  irr::f32 m_framesPerMs;
  irr::f32 m_currentFrame;
  irr::u32 m_lastAnimateTime;
  irr::u32 m_onScreen;
  irr::core::array<irr::video::SMaterial> m_materials;
  irr::core::aabbox3d<irr::f32> m_box;
  irr::s32 m_passCount;
  bool m_readOnlyMaterials;
  bool m_looping;
  bool m_renderFromIdentity;
  bool m_jointsUsed;
  irr::f32 m_transitionTime;
  irr::scene::E_JOINT_UPDATE_ON_RENDER m_jointMode;
  irr::scene::IAnimationEndCallBack* m_endCallback;
  irr::core::array<irr::scene::IBoneSceneNode*> m_jointNodes;
  irr::scene::ISceneNode* m_home;
};

}  // namespace qvirr
