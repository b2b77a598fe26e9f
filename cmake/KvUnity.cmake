# The sanitizer trees of scripts/test compile each target's sources in
# batches (CMAKE_UNITY_BUILD): the headers are parsed, and the inline code
# they hold instrumented, once per batch instead of once per file, which
# halves those trees' compile time. The Release tree of scripts/run stays one
# object per file, so that a file that misses an include still fails there.
#
# A batch is one translation unit and one archive member, so two things
# change for the files in it:
#  - names a file keeps to itself (its anonymous namespace, its statics, its
#    macros) meet those of the files beside it;
#  - a program that needs one of its files links them all: a test's double
#    then meets the library's own definition (duplicate symbol), or a file
#    the program never used asks for a library it does not link (undefined
#    symbol).
# The libraries whose seam calls (<lib>/include/<lib>/calls) the tests
# replace with doubles stay unbatched: one call's owner pulled in with its
# batch would meet a double. So do game's suites, whose files share many
# local names. The files listed further down compile alone in a batched
# build for one of the reasons above, or because a neighbour's definitions
# make the compiler warn; a new file that clashes so belongs there (or takes
# a name of its own).

# kv_unity_alone(TARGET FILE...) — FILEs relative to the source root.
function(kv_unity_alone target)
  if(NOT TARGET ${target})
    return()
  endif()
  list(TRANSFORM ARGN PREPEND ${CMAKE_SOURCE_DIR}/)
  set_source_files_properties(${ARGN} TARGET_DIRECTORY ${target}
                              PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
endfunction()

if(NOT CMAKE_UNITY_BUILD)
  return()
endif()

set_target_properties(game physics presentation presentation_links script netplay
                      PROPERTIES UNITY_BUILD OFF)
if(TARGET game_tests)
  set_target_properties(game_tests PROPERTIES UNITY_BUILD OFF)
endif()

# The POSIX socket headers define AF_INET and INADDR_ANY as macros.
kv_unity_alone(plat_sock
  platform/sock/src/NativeSocket.cpp platform/sock/src/SocketEvent.cpp
  platform/sock/src/WinSockAddress.cpp platform/sock/src/WinSockByteOrder.cpp)
# The dialogs define GetSystemMetrics as plat_win does, and test doubles
# OutputDebugStringA: a program links the one whose file it needs for
# something else.
kv_unity_alone(plat_win platform/win/src/WinDebug.cpp platform/win/src/WinGdi.cpp)
kv_unity_alone(bigfile_tests devlibs/bigfile/tests/FailingAllocator.cpp)
kv_unity_alone(demodata_builders
  tools/demodata/src/Sounds.cpp tools/demodata/src/Voices.cpp tools/demodata/src/Weapons.cpp)
kv_unity_alone(e2e_tests
  tests/e2e/DamagedDataTest.cpp tests/e2e/DemoPlayerRaceTest.cpp)
kv_unity_alone(engine_core
  engine/core/d3d8/RwD3D8ImmPipelines.cpp engine/core/d3d8/RwD3D8RasterRender.cpp
  engine/core/null/RwNullDriver.cpp engine/core/pipeline/RxImmNodes.cpp
  engine/core/raster/RwImageStream.cpp engine/core/raster/RwRaster.cpp
  engine/core/raster/RwTexture.cpp engine/core/raster/RwTextureDefaultRead.cpp
  engine/core/raster/RwTextureStream.cpp engine/core/src/RwMatrix.cpp
  engine/core/src/RwResources.cpp engine/core/src/RwStringStream.cpp)
kv_unity_alone(engine_core_tests engine/core/tests/RwIm3DRenderTest.cpp)
kv_unity_alone(engine_world
  engine/world/clump/RpClumpFrame.cpp engine/world/d3d8/RpD3D8NativeData.cpp
  engine/world/hanim/RpHAnimAnimation.cpp engine/world/material/RpMaterial.cpp
  engine/world/matfx/RpMatFXBumpVertices.cpp engine/world/matfx/RpMatFXStream.cpp
  engine/world/particles/RpParticles.cpp engine/world/pipelines/RpLightingNodes.cpp
  engine/world/pipelines/RpWorldNodes.cpp engine/world/spline/RpSplineTables.cpp
  engine/world/toolkit2d/Rt2dFont.cpp engine/world/toolkit2d/Rt2dFontLoad.cpp
  engine/world/toolkit2d/Rt2dPath.cpp engine/world/toolkit2d/Rt2dState.cpp
  engine/world/toolkit2d/Rt2dText.cpp)
kv_unity_alone(engine_world_tests
  engine/world/tests/ParticlesTest.cpp engine/world/tests/Rt2dTextTest.cpp
  engine/world/tests/RtCharsetTest.cpp engine/world/tests/RtPNGRenderTest.cpp
  engine/world/tests/SkinTest.cpp engine/world/tests/WorldRenderTest.cpp)
kv_unity_alone(inetplay netplay/inetplay/src/GameServer.cpp)
kv_unity_alone(netkit
  libs/netkit/src/DC/ClusterSetupAlgo.cpp libs/netkit/src/Network/Connection.cpp
  libs/netkit/src/Network/NodeNetwork.cpp libs/netkit/src/Network/QualityFactor.cpp
  libs/netkit/src/Network/UDPDispatchQueue.cpp libs/netkit/src/Network/UDPEndPoint.cpp
  libs/netkit/src/Session/Session.cpp libs/netkit/src/Utility/SystemError.cpp)
kv_unity_alone(netkit_session_tests
  libs/netkit/tests/session/ProtocolTest.cpp libs/netkit/tests/session/SessionObjectsTest.cpp)
kv_unity_alone(netkit_tests
  libs/netkit/tests/SyncTest.cpp libs/netkit/tests/ThreadTest.cpp)
kv_unity_alone(physics_tests
  physics/tests/TIaPilotRaceTest.cpp physics/tests/TPhyObjectTest.cpp
  physics/tests/TPhyPodServicesTest.cpp physics/tests/TPhyPodTest.cpp)
kv_unity_alone(plat_dialog platform/dialog/src/AfxResources.cpp)
kv_unity_alone(plat_dsound_tests platform/dsound/tests/DSoundLoopbackTest.cpp)
kv_unity_alone(presentation_tests presentation/tests/SoundSamplesTest.cpp)
kv_unity_alone(sound devlibs/sound/src/SoundPool.cpp)
kv_unity_alone(sound_tests devlibs/sound/tests/SoundOneShotTest.cpp)
kv_unity_alone(worldbuild tools/worldbuild/src/CollisionBlockBuild.cpp)
