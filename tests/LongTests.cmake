# Tests that run long, with their seconds at two tests at a time on two
# cores (ctest -j 2 under taskset, the machine loaded). ctest starts the
# costliest ready test first, so on two cores no long test is left to start
# at the end of the run. Read twice: at configure time for the tests added
# there, and by ctest after the suites' discovered tests. A name that no
# longer exists is passed over; a name with blanks (a parameterised test's)
# is quoted whole. Once a build folder has run its tests, ctest's own
# timings (Testing/Temporary/CTestCostData.txt) take over. Add a test here
# when it passes about 10 s.
set(_vesk_long_tests
  tools.BatchRunsTheSampleScene 289
  tools.BatchMeshesCastleWhole 200
  Interface.MapRoadUnderXvfb 247
  RenderedStereoDepthMaps.ObjectRingFromItsPhotographs 147
  tools.BatchRunsEightViewsOfTheSample 88
  App.WizardRoadUnderXvfb 83
  BatchRunnerOnTheObjectRing.AFailingFileStopsAloneAndEveryGoodPhaseIsSaved 81
  tools.BatchRunsTheAerialGrid 67
  WizardRunOnTheObjectRing.EveryPhaseAddsItsElementAndTheResultsPageTellsWhat 62
  PhaseWizardsOnTheObjectRing.EachWizardAddsItsElementAsOneUndoStepNearTheTrueSurface 50
  tools.BatchHost.export-fault 48
  tools.BatchHost.switch-kill 44
  tools.BatchMeshesHerzJesusManifold 40
  StrechaHerzJesus.PhotosAloneRefineTheGuessedFocalLength 39
  GlobalReconstruction.MeetsTheIncrementalGoalsOnItsScenes 36
  photoconsistency.WholeSuiteOnEmulatedDefault 32
  RenderedSelfCalibration.GlobalOrientationRefinesTheGuessWithoutPreRun 30
  Rendering.SceneUnderXvfb 28
  "ObjectRing/RenderedRingSubsets.SelfCalibrationStaysNearTheTruth/DistortedAllViews  # GetParam() = DistortedAllViews" 28
  Interface.MainWindowUnderXvfb 28
  Interface.MultiIcpUnderXvfb 80
  GlobalReconstruction.OrientsTheRingAndHandsBackTheViewsLeftOut 25
  tools.OrientsTheSampleScene 25
  Interface.DialogsUnderXvfb 24
  RenderedClusterMerger.AddsFourPhotosToAnOrientedHalfRing 24
  RenderedStereoFusion.ObjectRingFromTrueDepthMaps 23
  RenderedSelfCalibration.GlobalOrientationLeavingPhotosOutFallsBackToThePreRun 22
  RenderedMiravel.SelfCalibratesTheAerialGrid 21
  "ObjectRing/RenderedRingSubsets.SelfCalibrationStaysNearTheTruth/AllViews  # GetParam() = AllViews" 20
  RenderedSelfCalibration.ObjectRingWithoutExifFocal 19
  RenderedSelfCalibration.ObjectRingWithoutExifFocalInAnotherOrder 19
  RenderedSelfCalibration.ObjectRingMirroredWithoutExifFocal 19
  Interface.OrthoPhotoUnderXvfb 19
  Interface.ViewUnderXvfb 19
  Interface.ViewOnTheRingUnderXvfb 18
  RenderedSelfCalibration.AerialGridWithoutExifFocal 18
  tools.BatchHost.switch-fault 17
  Interface.RefinementUnderXvfb 17
  ReconstructorRenderedScene.ObjectRingSurfaceLiesOnTheTruth 17
  "Batch/SelfCalibrationOnTheObjectRing.StaysNearTheTruth/DistortedAllViews  # GetParam() = DistortedAllViews" 17
  RenderedSelfCalibration.FacadeWalkWithoutExifFocal 17
  RenderedSelfCalibration.FacadeWalkWithoutExifFocalInReverseOrder 17
  PlaneVolumeTest.BoxAgainstAPlaneGivesThePartOnTheNormalsSide 16
  ReconstructorSolids.ClosedSurfacesWithTheirVolumeAndSharpEdges 16
  Interface.VideoRecordingUnderXvfb 16
  Interface.AppViewUnderXvfb 15
  AddNewImagesOnTheObjectRing.FourNewImagesMergeNextToTheChosenNearbyCameras 14
  Interface.SelectionToolsUnderXvfb 13
  RenderedObjectRing.NearViewsAndVerifiedPairs 13
  WorkspaceMergeOnTheRing.EachRoutePutsTheLoadedCamerasOnTheTruthInOneUndoStep 13
  Interface.FiltersUnderXvfb 13
  RenderedClusterMerger.JoinsTwoHalvesOfTheObjectRing 12
  PhotoconsistencyRefiner.MomentumCarriesShortStepsNearerTheSurface 12
  RenderedDenseCloud.RepeatedRunsOnOtherThreadCountsGiveTheSameDepthMapsAndCloud 12
  RenderedMiravel.OrientsTheObjectRingIncrementally 12
  PhotoconsistencyRefiner.MovesThatRaiseTheEnergyAreUndone 12
  ScreenedPoissonDriver.SphereIsAccurateWatertightAndOutward 11
  StrechaHerzJesus.ExifFocalLengthFivePercentLongIsRefined 11
  MultiIcpOnTheRing.NinePiecesOfOneCloudLandOnTheTruthInOneDefaultRun 11
  MultiIcpOnTheRing.NinePiecesDecideAlikeAtAnyThreadCountWithinTheirDeviations 70
  CloudComparisonOnTheSampleProject.OwnAndImportedCloudsGiveTheFiguresCloudCompareGives 40
  MultiIcpOnTheSampleCloud.ThreeCutsRegisterEveryPieceNearItsTruthAtAnyThreadCount 80
  Interface.OrientationUnderXvfb 11
  StrechaHerzJesus.ExifFocalLengthFivePercentShortIsRefined 10
  RenderedStereoFusion.FacadeWalkFromTrueDepthMaps 10
  RenderedMiravel.TriangulatesTheRingFromItsTrueCameras 10
  OrthoPhotoOnTheAerialGrid.ColourBalanceLeavesNoStepAcrossCameraBorders 10
  tools.TracedWriters.batch 9)
while(_vesk_long_tests)
  list(POP_FRONT _vesk_long_tests _vesk_name _vesk_cost)
  if(DEFINED CMAKE_PROJECT_NAME)
    # Configure time: only the tests added so far exist.
    if(TEST "${_vesk_name}")
      set_tests_properties("${_vesk_name}" PROPERTIES COST ${_vesk_cost})
    endif()
  else()
    set_tests_properties("${_vesk_name}" PROPERTIES COST ${_vesk_cost})
  endif()
endwhile()
