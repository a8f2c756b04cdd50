# Tests that run long, with their seconds on a loaded machine (three tests at
# a time on six cores). ctest starts the costliest ready test first, so on
# two cores no long test is left to start at the end of the run. Read twice:
# at configure time for the tests added there, and by ctest after the
# suites' discovered tests. A name that no longer exists is passed over.
# Once a build folder has run its tests, ctest's own timings
# (Testing/Temporary/CTestCostData.txt) take over. Add a test here when it
# passes about 15 s.
set(_vesk_long_tests
  RenderedStereoDepthMaps.ObjectRingFromItsPhotographs 727
  tools.BatchRunsTheSampleScene 900
  tools.BatchRunsTheAerialGrid 80
  App.WizardRoadUnderXvfb 100
  Interface.MapRoadUnderXvfb 180
  tools.BatchRunsEightViewsOfTheSample 70
  BatchRunnerOnTheObjectRing.AFailingFileStopsAloneAndEveryGoodPhaseIsSaved 35
  WizardRunOnTheObjectRing.EveryPhaseAddsItsElementAndTheResultsPageTellsWhat 120
  PhaseWizardsOnTheObjectRing.EachWizardAddsItsElementAsOneUndoStepNearTheTrueSurface 100
  RenderedMiravel.SelfCalibratesTheAerialGrid 100
  RenderedClusterMerger.AddsFourPhotosToAnOrientedHalfRing 189
  tools.OrientsTheSampleScene 167
  RenderedMiravel.OrientsTheObjectRingIncrementally 135
  MiddleburyMiravel.OrientsTheTempleAndDinoRings 118
  RenderedClusterMerger.JoinsTwoHalvesOfTheObjectRing 95
  AddNewImagesOnTheObjectRing.FourNewImagesMergeNextToTheChosenNearbyCameras 60
  photoconsistency.WholeSuiteOnEmulatedDefault 76
  GlobalReconstruction.MeetsTheIncrementalGoalsOnItsScenes 73
  RenderedMiravelWalk.OrientsTheFacadeWalk 71
  RenderedMiravel.TriangulatesTheRingFromItsTrueCameras 69
  PhotoconsistencyRefiner.RefinementApproachesTheTrueSurfaceAndNeverRecedes 62
  PhotoconsistencyRefiner.NoisyCopyOfTheTrueSurfaceIsDenoised 57
  ReconstructorSolids.ClosedSurfacesWithTheirVolumeAndSharpEdges 54
  RenderedMiravelWalk.RepeatedRunsGiveIdenticalCameras 49
  VivovDetector.BlobPositionsHoldInEveryOctaveOfOddSizedImages 48
  RenderedStereoFusion.ObjectRingFromTrueDepthMaps 48
  ScreenedPoissonDriver.SphereIsAccurateWatertightAndOutward 47
  Linkage.OrientsARingAndAGridOfSixtyViews 41
  VivovDescriptors.DescribingDuringDetectionEqualsDescribingTheStacks 33
  ReconstructorRenderedScene.ObjectRingSurfaceLiesOnTheTruth 33
  GlobalReconstruction.OrientsTheRingAndHandsBackTheViewsLeftOut 26
  ProjectWizardFailingRun.ThreeControlPointsWithTheAdjustmentPanelWriteTheConstrainedKeys 39
  WizardRunOnTheObjectRing.AnAbortedDenseCloudEndsTheChainOnTheResultsPage 36
  ProjectWizardFailingRun.ClosingTheWizardDuringARunStopsItAndTheViewDrawsAgain 23
  ProjectWizardFailingRun.RunStaysOffUntilTheChainEndsAndAFailedOrientationEndsOnTheErrorPage 22
  StrechaHerzJesus.PhotosAloneRefineTheGuessedFocalLength 120
  StrechaHerzJesus.ExifFocalLengthFivePercentLongIsRefined 25
  StrechaHerzJesus.ExifFocalLengthFivePercentShortIsRefined 25
  StrechaHerzJesus.GivenTrueCalibrationIsHeldFixed 20
  RenderedSelfCalibration.AerialGridWithoutExifFocal 40
  RenderedSelfCalibration.ObjectRingWithoutExifFocal 40
  RenderedSelfCalibration.ObjectRingWithoutExifFocalInAnotherOrder 40
  RenderedSelfCalibration.FacadeWalkWithoutExifFocal 20
  ScreenedPoissonDriver.TrimmingRemovesTheBubbleOfAnOpenSurface 23
  ScreenedPoissonDriver.NoBiasWhenTheTreeIsFinerThanTheSamples 23
  SmoothNormalEstimator.ShapesAgainstAnalyticNormals 22
  MeshFilesExchangeTest.OpenedByMeshlabAndAssimp 21
  VivovDetector.BlobsAreFoundAtTheirScale 20
  RenderedObjectRing.NearViewsAndVerifiedPairs 20
  StereoMeshPhotoconsistency.RefinementApproachesTheTruthAndRestoresTheScene 19
  MiddleburyTemple.AdjacentViewsAreVerified 18
  ScreenedPoissonDriver.TorusAndBoxAreClosedWithTheirGenus 17
  PointCloudVisibility.SphereShowsItsFrontCapToEachCamera 17
  RenderedStereoFusion.FacadeWalkFromTrueDepthMaps 16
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
