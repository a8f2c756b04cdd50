# Tests that run long, with their seconds on a loaded 8-core machine (two
# OpenMP threads each). ctest starts the costliest ready test first, so on
# two cores no long test is left to start at the end of the run. Read twice:
# at configure time for the tests added there, and by ctest after the
# suites' discovered tests. A name that no longer exists is passed over.
# Once a build folder has run its tests, ctest's own timings
# (Testing/Temporary/CTestCostData.txt) take over. Add a test here when it
# passes about 15 s.
set(_vesk_long_tests
  BatchRunnerOnTheObjectRing.AFailingFileStopsAloneAndEveryGoodPhaseIsSaved 332
  tools.BatchRunsTheSampleScene 312
  RenderedStereoDepthMaps.ObjectRingFromItsPhotographs 269
  RenderedMiravel.SelfCalibratesTheAerialGrid 215
  RenderedMiravel.OrientsTheObjectRingIncrementally 190
  RenderedMiravel.TriangulatesTheRingFromItsTrueCameras 186
  RenderedMiravel.OrientsTheObjectRingGlobally 186
  RenderedMiravelWalk.RepeatedRunsGiveIdenticalCameras 155
  RenderedStereoFusion.ObjectRingFromTrueDepthMaps 150
  Linkage.OrientsARingAndAGridOfSixtyViews 131
  RenderedMiravelWalk.OrientsTheFacadeWalk 127
  StrechaHerzJesus.PhotosAloneRefineTheGuessedFocalLength 120
  StrechaHerzJesus.ExifFocalLengthFivePercentLongIsRefined 120
  StrechaHerzJesus.ExifFocalLengthFivePercentShortIsRefined 120
  StrechaHerzJesus.GivenTrueCalibrationIsHeldFixed 100
  ReconstructorRenderedScene.ObjectRingSurfaceLiesOnTheTruth 125
  ReconstructorSolids.ClosedSurfacesWithTheirVolumeAndSharpEdges 121
  photoconsistency.WholeSuiteOnEmulatedDefault 111
  GlobalReconstruction.MeetsTheIncrementalGoalsOnItsScenes 105
  ScreenedPoissonDriver.SphereIsAccurateWatertightAndOutward 80
  PhotoconsistencyRefiner.RefinementApproachesTheTrueSurfaceAndNeverRecedes 57
  GlobalReconstruction.OrientsTheRingAndHandsBackTheViewsLeftOut 50
  RenderedStereoFusion.FacadeWalkFromTrueDepthMaps 46
  StereoMeshPhotoconsistency.RefinementApproachesTheTruthAndRestoresTheScene 43
  RenderedObjectRing.NearViewsAndVerifiedPairs 39
  RenderedSelfCalibration.AerialGridWithoutExifFocal 40
  RenderedSelfCalibration.ObjectRingWithoutExifFocal 40
  RenderedSelfCalibration.FacadeWalkWithoutExifFocal 20
  PhotoconsistencyRefiner.NoisyCopyOfTheTrueSurfaceIsDenoised 35
  StereoMeshExport.FilesOpenInOpen3D 30
  ScreenedPoissonDriver.TorusAndBoxAreClosedWithTheirGenus 28
  ScreenedPoissonDriver.TrimmingRemovesTheBubbleOfAnOpenSurface 23
  ScreenedPoissonDriver.NoBiasWhenTheTreeIsFinerThanTheSamples 23
  StereoPointCloudExport.Open3dReadsPlyAndPts 22
  SmoothNormalEstimator.ShapesAgainstAnalyticNormals 22
  MeshFilesExchangeTest.OpenedByMeshlabAndAssimp 21
  MiddleburyTemple.AdjacentViewsAreVerified 18
  PointCloudVisibility.SphereShowsItsFrontCapToEachCamera 17
  RenderedMiravel.AbortFromAnotherThreadEndsTheRunAndPauseHoldsIt 16
  ScreenedPoissonDriver.SamplesPerNodeReachesTheOctree 15)
while(_vesk_long_tests)
  list(POP_FRONT _vesk_long_tests _vesk_name _vesk_cost)
  if(DEFINED CMAKE_PROJECT_NAME)
    # Configure time: only the tests added so far exist.
    if(TEST ${_vesk_name})
      set_tests_properties(${_vesk_name} PROPERTIES COST ${_vesk_cost})
    endif()
  else()
    set_tests_properties(${_vesk_name} PROPERTIES COST ${_vesk_cost})
  endif()
endwhile()
