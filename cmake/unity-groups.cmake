# Written by scripts/unity-groups.py: the files each target compiles as
# one translation unit in the ci build (DRAVIK_UNITY), relative to the
# source folder. A file no group names compiles on its own; run the
# script again when a group stops compiling or many files were added.
set(DRAVIK_UNITY_GROUPS_dravik_agent
  "src/agent/AgentAppLink.cpp src/agent/AgentArguments.cpp src/agent/AgentBridge.cpp src/agent/AgentCleanupTools.cpp src/agent/AgentClient.cpp src/agent/AgentClientName.cpp src/agent/AgentConnections.cpp src/agent/AgentDataSource.cpp src/agent/AgentDiskStatus.cpp src/agent/AgentLargestItems.cpp"
  "src/agent/AgentMCPServer.cpp src/agent/AgentMailbox.cpp src/agent/AgentMailboxLock.cpp src/agent/AgentProposal.cpp src/agent/AgentProposalNote.cpp src/agent/AgentRecords.cpp src/agent/AgentSavedFiles.cpp src/agent/AgentSettingsPane.cpp src/agent/AgentSettingsPresentation.cpp src/agent/AgentShell.cpp"
  "src/agent/AgentSize.cpp src/agent/AgentStdioLoop.cpp src/agent/AgentStorageChanges.cpp src/agent/AgentSuggestions.cpp src/agent/AgentToolCatalogue.cpp src/agent/AgentBridgeModelAdapter.cpp"
)
set(DRAVIK_UNITY_GROUPS_dravik_agent_views
  "src/agent/views/AgentSettingsView.cpp src/agent/views/AgentWindowOpenerCapture.cpp src/agent/views/QtMainWindowPresenter.cpp"
)
set(DRAVIK_UNITY_GROUPS_dravik_app
  "src/app/AgentCleanupSheetSource.cpp src/app/AppearanceFollowing.cpp src/app/ApplicationsMove.cpp src/app/DravikAppDelegate.cpp src/app/DravikMain.cpp src/app/ExploreStorageAreas.cpp src/app/InspectorPresentation.cpp src/app/InstanceMessage.cpp src/app/InstanceServer.cpp src/app/LoginItem.cpp"
  "src/app/MenuPresentation.cpp src/app/ModelCleanupQuitting.cpp src/app/NoticeToastController.cpp src/app/PartitioningShellPorts.cpp src/app/ProcessServices.cpp src/app/QtAppActivity.cpp src/app/QtMainExecutor.cpp src/app/QuitCoordinator.cpp src/app/Relauncher.cpp src/app/RootPresentation.cpp"
  "src/app/SidebarPresentation.cpp src/app/TessikNativeApp.cpp src/app/VolumePickerPresentation.cpp src/app/login/OpenAtLoginPresentation.cpp"
)
set(DRAVIK_UNITY_GROUPS_dravik_app_views
  "src/app/views/AboutWindow.cpp src/app/views/CandidateInspector.cpp src/app/views/MainWindow.cpp src/app/views/MainWindowController.cpp src/app/views/MenuBarItem.cpp src/app/views/MenuWidgets.cpp src/app/views/NoticeToast.cpp src/app/views/PageDestination.cpp src/app/views/QtUpdatePrompter.cpp"
  "src/app/views/ReviewSheet.cpp src/app/views/SheetHeading.cpp src/app/views/StorageVolumePicker.cpp src/app/views/TessikRootView.cpp src/app/views/UnbuiltPage.cpp src/app/views/UpdateNoticeSlot.cpp src/app/views/WelcomeView.cpp src/app/views/login/OpenAtLoginFactories.cpp"
  "src/app/views/login/OpenAtLoginLink.cpp src/app/views/login/OpenAtLoginRow.cpp"
  "src/app/views/CleanupActivityOverlay.cpp src/app/views/StorageVolumeRow.cpp"
)
set(DRAVIK_UNITY_GROUPS_dravik_cleanup
  "src/cleanup/CleanupJournal.cpp src/cleanup/CleanupJournalRecovery.cpp src/cleanup/CleanupMessages.cpp src/cleanup/CleanupMover.cpp src/cleanup/CleanupMoverOldCopies.cpp src/cleanup/CleanupPathChecks.cpp src/cleanup/CleanupRemover.cpp src/cleanup/CleanupRestorer.cpp src/cleanup/ErrorDescription.cpp src/cleanup/FileSystemCleanupExecutor.cpp"
  "src/cleanup/FinderTrashService.cpp src/cleanup/HistoryStore.cpp src/cleanup/PendingTrashCheck.cpp src/cleanup/RestoreProgress.cpp src/cleanup/SnapshotStore.cpp src/cleanup/StorageVolume.cpp src/cleanup/StorageVolumeCatalog.cpp src/cleanup/StorageVolumeIdentity.cpp src/cleanup/StoreFiles.cpp src/cleanup/TrashReceiptReconciliation.cpp"
)
set(DRAVIK_UNITY_GROUPS_dravik_codec
  "src/codec/CodecError.cpp src/codec/Decmpfs.cpp src/codec/Lzfse.cpp src/codec/Lzvn.cpp"
)
set(DRAVIK_UNITY_GROUPS_dravik_compression
  "src/compression/CompressPageAction.cpp src/compression/CompressPageController.cpp src/compression/CompressPagePresentation.cpp src/compression/CompressionAlgorithm.cpp src/compression/CompressionCodec.cpp src/compression/CompressionFileWriter.cpp src/compression/CompressionFolderDiscovery.cpp src/compression/CompressionFolderMeasurer.cpp src/compression/CompressionLeftovers.cpp src/compression/CompressionModel.cpp src/compression/CompressionRecords.cpp"
  "src/compression/CompressionReviewPresentation.cpp src/compression/CompressionRules.cpp src/compression/CompressionSpace.cpp src/compression/CompressionWork.cpp src/compression/CompressionWriter.cpp src/compression/FolderDate.cpp"
)
set(DRAVIK_UNITY_GROUPS_dravik_compression_views
  "src/compression/views/CompressCards.cpp src/compression/views/CompressView.cpp src/compression/views/CompressViewParts.cpp src/compression/views/CompressionComparison.cpp src/compression/views/CompressionItemRow.cpp src/compression/views/CompressionReviewSheet.cpp"
)
set(DRAVIK_UNITY_GROUPS_dravik_containers
  "src/containers/ContainerAnalysisPresentation.cpp src/containers/ContainerCleanupPlan.cpp src/containers/ContainerCleanupReceipt.cpp src/containers/ContainerCleanupReviewPresentation.cpp src/containers/ContainerDiskBreakdown.cpp src/containers/ContainerDiskBreakdownBarPresentation.cpp src/containers/ContainerEngine.cpp src/containers/ContainerImage.cpp src/containers/ContainerInstance.cpp src/containers/ContainerPageTexts.cpp"
  "src/containers/ContainerStorageModel.cpp src/containers/ContainerStoragePagePresentation.cpp src/containers/ContainerStoragePageReactions.cpp src/containers/LeftoverDiskTrash.cpp src/containers/OrbStackControl.cpp src/containers/RegistryCleaning.cpp src/containers/ContainerStorageServicing.cpp src/containers/ContainerStorageSnapshot.cpp"
  "src/containers/ContainerVolume.cpp src/containers/EngineTrash.cpp src/containers/LeftoverDiskReviewPresentation.cpp src/containers/LocalContainerCommandRunner.cpp src/containers/PastCleanupsPresentation.cpp src/containers/RegistryInventory.cpp src/containers/RegistryInventoryParser.cpp src/containers/RegistryRepository.cpp src/containers/StoppedRegistry.cpp src/containers/StoppedRegistryStore.cpp"
  "src/containers/TaskCompletion.cpp src/containers/VirtualMachineRowPresentation.cpp src/containers/VirtualMachineStorage.cpp src/containers/VirtualMachineStorageModel.cpp src/containers/VirtualStorageGrouping.cpp"
)
set(DRAVIK_UNITY_GROUPS_dravik_containers_views
  "src/containers/views/ContainerAnalysisView.cpp src/containers/views/ContainerCleanupReviewBinding.cpp src/containers/views/ModelSheet.cpp"
  "src/containers/views/QtFolderPicker.cpp src/containers/views/SheetButtons.cpp src/containers/views/VirtualMachineList.cpp src/containers/views/VirtualMachineRemovalReviewBinding.cpp"
)
set(DRAVIK_UNITY_GROUPS_dravik_core
  "src/core/AppPreferences.cpp src/core/AppSection.cpp src/core/BuildCopy.cpp src/core/BuildFolderProject.cpp src/core/BuildFolderScan.cpp src/core/CacheDirectoryTag.cpp src/core/CandidateSelection.cpp src/core/CargoBuildFolderAnalysis.cpp src/core/CargoTargetFolder.cpp src/core/CleanupPlan.cpp"
  "src/core/CleanupPlanner.cpp src/core/CleanupRecord.cpp src/core/ContinuousClockReading.cpp src/core/DateStyles.cpp src/core/DeveloperScanJob.cpp src/core/DeveloperToolLocation.cpp src/core/DeveloperToolScanning.cpp src/core/ExclusionRules.cpp src/core/FileInspection.cpp src/core/FileSizeTally.cpp"
  "src/core/FileSystemIdentity.cpp src/core/FileSystemScanner.cpp src/core/FinderOrder.cpp src/core/LibraryScanJobs.cpp src/core/MaintainModePreferences.cpp src/core/PathRules.cpp src/core/PersonalScanJobs.cpp src/core/PreferencesStore.cpp src/core/ProjectTool.cpp src/core/SafePathPolicy.cpp"
  "src/core/ScanAccessAdvice.cpp src/core/ScanCandidate.cpp src/core/ScanCategory.cpp src/core/ScanCategoryJob.cpp src/core/ScanCategoryJobSupport.cpp src/core/ScanIssue.cpp src/core/ScanJobContext.cpp src/core/ScanJobMeasurements.cpp src/core/ScanProgressState.cpp src/core/ScanSnapshot.cpp"
  "src/core/SharedFormatters.cpp src/core/SpeedParts.cpp src/core/StableToken.cpp src/core/TessikError.cpp src/core/TextRules.cpp src/core/json/JsonCoding.cpp src/core/json/JsonStream.cpp"
)
set(DRAVIK_UNITY_GROUPS_dravik_design
  "src/design/Appearance.cpp src/design/BackgroundLooks.cpp src/design/ButtonLook.cpp src/design/CleanupGlyphGeometry.cpp src/design/EmptyStatePresentation.cpp src/design/FlowArrangement.cpp src/design/InlineNoticePresentation.cpp src/design/MappingProgressLabelPresentation.cpp src/design/MenuBarMarkGeometry.cpp src/design/MetricTilePresentation.cpp"
  "src/design/Motion.cpp src/design/PageColumn.cpp src/design/PageHeaderPresentation.cpp src/design/RecoveryBadgePresentation.cpp src/design/ReviewReasonNote.cpp src/design/SafetyBadgePresentation.cpp src/design/SegmentedControlPresentation.cpp src/design/SymbolTable.cpp src/design/TXColor.cpp src/design/TextFit.cpp"
)
set(DRAVIK_UNITY_GROUPS_dravik_design_views
  "src/design/views/AccessibilityAnnouncer.cpp src/design/views/AccessibleMaterialBackground.cpp src/design/views/ActivityProgressBar.cpp src/design/views/ActivitySpinner.cpp src/design/views/AlertPresenter.cpp src/design/views/AnimatedValue.cpp src/design/views/AnnouncementWidget.cpp src/design/views/AtmosphericCanvas.cpp src/design/views/BottomBars.cpp src/design/views/CachedScrollBar.cpp"
  "src/design/views/CleanupGlyph.cpp src/design/views/DesignAccessibility.cpp src/design/views/DesignAnimation.cpp src/design/views/DesignContext.cpp src/design/views/DesignFonts.cpp src/design/views/DesignLabel.cpp src/design/views/DesignPainting.cpp src/design/views/DesignStyle.cpp src/design/views/DesignText.cpp src/design/views/DesignToolTip.cpp"
  "src/design/views/DesktopSettingsPortal.cpp src/design/views/DisclosureGroup.cpp src/design/views/Divider.cpp src/design/views/DravikMenuBarIcon.cpp src/design/views/EmptyState.cpp src/design/views/FileIconCache.cpp src/design/views/FittedTitle.cpp src/design/views/FlowLayout.cpp src/design/views/FrostedBarBackground.cpp src/design/views/GlassPanelBackground.cpp"
  "src/design/views/InlineNotice.cpp src/design/views/LazyRowModel.cpp src/design/views/MappingProgressLabel.cpp src/design/views/OpenPanel.cpp src/design/views/PageColumnLayout.cpp src/design/views/PageHeader.cpp src/design/views/PageSubtitleLine.cpp src/design/views/PageTitle.cpp src/design/views/PortalAccessibilitySettings.cpp"
  "src/design/views/PortalAppearanceSource.cpp src/design/views/RecoveryBadge.cpp src/design/views/ReviewReasonNoteView.cpp src/design/views/SafetyBadge.cpp src/design/views/ScrollPage.cpp src/design/views/SegmentButton.cpp src/design/views/SegmentedControlBase.cpp src/design/views/SettingsComponents.cpp src/design/views/SheetCloseButton.cpp src/design/views/SheetHost.cpp"
  "src/design/views/SymbolGlyph.cpp src/design/views/SymbolIcon.cpp src/design/views/SymbolTextBadge.cpp src/design/views/SymbolTile.cpp src/design/views/TXCard.cpp src/design/views/TessikButton.cpp src/design/views/TessikLinkButton.cpp src/design/views/TessikMark.cpp src/design/views/TextCut.cpp"
)
set(DRAVIK_UNITY_GROUPS_dravik_devtools
  "src/devtools/BuildCopyMover.cpp src/devtools/CargoBuildFolder.cpp src/devtools/CargoBuildLock.cpp src/devtools/DeveloperToolScanner.cpp src/devtools/HeldFile.cpp src/devtools/HeldFileScan.cpp src/devtools/ProjectAwareSafety.cpp src/devtools/ProjectSurveyReader.cpp src/devtools/ProtectedSpaceMeasurement.cpp src/devtools/ProtectedSpaceMeasurer.cpp"
  "src/devtools/ProtectedSpacePart.cpp src/devtools/ProtectedSpaceProcess.cpp src/devtools/ToolVersionRules.cpp src/devtools/TreeSize.cpp"
)
set(DRAVIK_UNITY_GROUPS_dravik_diskmap
  "src/diskmap/APFSVolumeUsageReader.cpp src/diskmap/ColumnBrowserState.cpp src/diskmap/DirectoryWorkQueue.cpp src/diskmap/DiskAnalyzerCard.cpp src/diskmap/DiskAnalyzerInputs.cpp src/diskmap/DiskMapAccessProbe.cpp src/diskmap/DiskMapBranchProgress.cpp src/diskmap/DiskMapBrowserColumnPresentation.cpp src/diskmap/DiskMapBrowserRowPresentation.cpp src/diskmap/DiskMapCacheRecord.cpp"
  "src/diskmap/DiskMapCacheStore.cpp src/diskmap/DiskMapCachedBranch.cpp src/diskmap/DiskMapCheckpointBranch.cpp src/diskmap/DiskMapCheckpointRecord.cpp src/diskmap/DiskMapCheckpointStore.cpp src/diskmap/DiskMapCheckpointWriter.cpp src/diskmap/DiskMapColumnBack.cpp src/diskmap/DiskMapColumnBrowserPresentation.cpp src/diskmap/DiskMapEdit.cpp src/diskmap/DiskMapFiles.cpp"
  "src/diskmap/DiskMapFolderIdentity.cpp src/diskmap/DiskMapHeldFilePresentation.cpp src/diskmap/DiskMapHierarchy.cpp src/diskmap/DiskMapHoverState.cpp src/diskmap/DiskMapMove.cpp src/diskmap/DiskMapNode.cpp src/diskmap/DiskMapPalette.cpp src/diskmap/DiskMapPersistenceQueue.cpp src/diskmap/DiskMapPresentation.cpp src/diskmap/DiskMapPresentationBuilding.cpp"
  "src/diskmap/DiskMapScanEnvironment.cpp src/diskmap/DiskMapScanFraction.cpp src/diskmap/DiskMapSession.cpp src/diskmap/DiskMapSessionStorage.cpp src/diskmap/DiskMapSnapshotFeed.cpp src/diskmap/DiskMapSnapshotStream.cpp src/diskmap/DiskMapTree.cpp src/diskmap/DiskMapWorker.cpp src/diskmap/DiskScanCoverage.cpp src/diskmap/DiskScanPace.cpp"
  "src/diskmap/DiskScanSystem.cpp src/diskmap/ExploreLargestItemsPresentation.cpp src/diskmap/ExploreMinimumSize.cpp src/diskmap/ExplorePage.cpp src/diskmap/ExplorePresentation.cpp src/diskmap/FSEventsChangeJournal.cpp src/diskmap/MapHeaderPresentation.cpp src/diskmap/MutableDiskMapNode.cpp src/diskmap/NativeBulkDirectoryReader.cpp src/diskmap/NativeDirectoryEntry.cpp"
  "src/diskmap/NativeDiskUsageScanner.cpp src/diskmap/NativeDiskUsageScannerComposition.cpp src/diskmap/NativeUsageAccumulator.cpp src/diskmap/OverviewStorageInventory.cpp src/diskmap/ParallelBranchScanner.cpp src/diskmap/RecordedDiskMapMove.cpp src/diskmap/SharedFileLedger.cpp src/diskmap/SunburstChartPresentation.cpp src/diskmap/SunburstGeometry.cpp"
  "src/diskmap/SunburstLayoutSnapshot.cpp src/diskmap/SunburstSectorsPlan.cpp src/diskmap/VolumeMetadataUsageReader.cpp src/diskmap/WholeDiskScanner.cpp"
)
set(DRAVIK_UNITY_GROUPS_dravik_diskmap_views
  "src/diskmap/views/DiskAnalyzerView.cpp src/diskmap/views/MapViewParts.cpp src/diskmap/views/RadarScanOverlay.cpp src/diskmap/views/SunburstSectorShape.cpp"
  "src/diskmap/views/DiskMapColumnBrowser.cpp src/diskmap/views/DiskSunburstChart.cpp"
)
set(DRAVIK_UNITY_GROUPS_dravik_exfatgrow
  "src/exfatgrow/BlockStore.cpp src/exfatgrow/Crc32.cpp src/exfatgrow/DiskUtility.cpp src/exfatgrow/ExFATGrower.cpp src/exfatgrow/ExFATRelocator.cpp src/exfatgrow/Layout.cpp"
  "src/exfatgrow/GPTSnapshot.cpp src/exfatgrow/MoveStartPlan.cpp"
)
set(DRAVIK_UNITY_GROUPS_dravik_health
  "src/health/ATAAttribute.cpp src/health/DriveHealth.cpp src/health/DriveHealthAlert.cpp src/health/DriveHealthHistoryStore.cpp src/health/DriveHealthMonitor.cpp src/health/DriveHealthReader.cpp src/health/DriveHealthReading.cpp src/health/DriveRegistry.cpp"
  "src/health/SpeedTestConfiguration.cpp src/health/SpeedTestModel.cpp src/health/SpeedTestResult.cpp src/health/SpeedTestRunner.cpp"
)
set(DRAVIK_UNITY_GROUPS_dravik_maintain
  "src/maintain/FreeSpaceFloorPolicy.cpp src/maintain/GracePeriodRemovalPolicy.cpp src/maintain/MaintainJourney.cpp src/maintain/MaintainModePolicy.cpp src/maintain/MaintainNotificationClicks.cpp src/maintain/MaintainNotificationService.cpp src/maintain/MaintainPagePresentation.cpp src/maintain/ScheduledCleanupSheetPresentation.cpp"
)
set(DRAVIK_UNITY_GROUPS_dravik_maintain_views
  "src/maintain/views/MaintainModeView.cpp src/maintain/views/ScheduledCleanupSheet.cpp"
)
set(DRAVIK_UNITY_GROUPS_dravik_model
  "src/model/AppUninstallTarget.cpp src/model/CleanupReview.cpp src/model/CleanupRun.cpp src/model/CleanupSelection.cpp src/model/CleanupSlot.cpp src/model/ContainerDiskChangeReporting.cpp src/model/ContainerStorageDisks.cpp src/model/MaintainAccess.cpp src/model/MaintainAuthority.cpp src/model/MaintainEngine.cpp"
  "src/model/MaintainFloor.cpp src/model/MaintainGraceRemoval.cpp src/model/MaintainScheduledCleanup.cpp src/model/MaintainWithholding.cpp src/model/MakeRoomDraft.cpp src/model/MakeRoomPolicy.cpp src/model/ModelSettings.cpp src/model/ModelStartup.cpp src/model/PartitioningModelStatus.cpp"
  "src/model/PickedItems.cpp src/model/Receipts.cpp src/model/ScanExclusions.cpp src/model/ScanLifecycle.cpp src/model/ScanSelectionKey.cpp src/model/ScanSelectionPolicy.cpp src/model/StorageHistory.cpp src/model/CompressModelAdapter.cpp src/model/ExploreModelAdapter.cpp src/model/MaintainModelAdapter.cpp"
  "src/model/TessikModel.cpp src/model/StoragePagesModelAdapter.cpp src/model/TrashActions.cpp src/model/VolumePaths.cpp src/model/VolumeSession.cpp src/model/WorkingVolume.cpp src/model/WorkspaceActions.cpp"
)
set(DRAVIK_UNITY_GROUPS_dravik_partitioning
  "src/partitioning/DiskAuthorizer.cpp src/partitioning/DiskLayout.cpp src/partitioning/DiskutilLayoutReader.cpp src/partitioning/DiskutilPartitionActions.cpp src/partitioning/PartitionFormat.cpp src/partitioning/PartitioningModel.cpp src/partitioning/PartitioningPaths.cpp src/partitioning/conversion/ConversionCancellation.cpp src/partitioning/conversion/ConversionCheck.cpp"
  "src/partitioning/conversion/ConversionDriver.cpp src/partitioning/conversion/ConversionGauges.cpp src/partitioning/conversion/ConversionJob.cpp src/partitioning/conversion/ConversionMethod.cpp src/partitioning/conversion/ConversionServices.cpp src/partitioning/conversion/ConversionStore.cpp src/partitioning/conversion/CopyChecks.cpp src/partitioning/conversion/CopyInRounds.cpp src/partitioning/conversion/DiskutilRunner.cpp src/partitioning/conversion/DiskutilStage.cpp"
  "src/partitioning/conversion/FindingVolumes.cpp src/partitioning/conversion/FormatConversion.cpp src/partitioning/conversion/FormatConversionEngine.cpp src/partitioning/conversion/HFSAllocationProbe.cpp src/partitioning/conversion/MakingRoom.cpp src/partitioning/conversion/MovedFiles.cpp src/partitioning/conversion/RemovingOld.cpp src/partitioning/conversion/RepairingTable.cpp src/partitioning/conversion/RoundFiles.cpp src/partitioning/conversion/ShrinkingOld.cpp"
  "src/partitioning/conversion/TreeCopier.cpp src/partitioning/conversion/UndoingConversion.cpp src/partitioning/conversion/VolumeWalk.cpp"
)
set(DRAVIK_UNITY_GROUPS_dravik_platform
  "src/platform/BackgroundTask.cpp src/platform/Base64.cpp src/platform/ChangeJournal.cpp src/platform/Clock.cpp src/platform/ConversionNotifier.cpp src/platform/Date.cpp src/platform/DirectoryEnumerator.cpp src/platform/DirectoryListing.cpp src/platform/DirectorySource.cpp src/platform/FaultInjection.cpp"
  "src/platform/MainThreadAlarm.cpp src/platform/PendingFolderSet.cpp src/platform/ScanHost.cpp src/platform/SeededHasher.cpp src/platform/SerialExecutor.cpp src/platform/TrashService.cpp src/platform/UserDefaults.cpp src/platform/Uuid.cpp src/platform/VolumeLayout.cpp src/platform/WorkerPool.cpp"
  "src/platform/linux/AppLauncher.cpp src/platform/linux/AtomicFile.cpp src/platform/linux/AutostartLoginItemService.cpp src/platform/linux/Bundle.cpp src/platform/linux/Calendar.cpp src/platform/linux/CapturedProcess.cpp src/platform/linux/ChildReaper.cpp src/platform/linux/CopyEngine.cpp src/platform/linux/CryptoLibrary.cpp src/platform/linux/CurlHttp.cpp"
  "src/platform/linux/DesktopEntryAppRegistry.cpp src/platform/linux/DirectoryHandle.cpp src/platform/linux/DirectoryWatch.cpp src/platform/linux/DiskTools.cpp src/platform/linux/DiskWriteGuard.cpp src/platform/linux/DurableWrites.cpp src/platform/linux/ExclusiveRename.cpp src/platform/linux/FanotifyChangeJournal.cpp src/platform/linux/FileDeletability.cpp src/platform/linux/FileLock.cpp"
  "src/platform/linux/FileSystem.cpp src/platform/linux/FileSystemTypeNames.cpp src/platform/linux/FreedesktopTrashEmptier.cpp src/platform/linux/FreedesktopTrashService.cpp src/platform/linux/GetdentsDirectorySource.cpp src/platform/linux/Glob.cpp src/platform/linux/InodeMetadata.cpp src/platform/linux/InstanceLock.cpp src/platform/linux/JournalSystemLog.cpp src/platform/linux/JsonFileUserDefaults.cpp"
  "src/platform/linux/LinuxBlockDeviceWatcher.cpp src/platform/linux/LinuxBlockIO.cpp src/platform/linux/LinuxDiskTool.cpp src/platform/linux/LinuxFileStore.cpp src/platform/linux/LinuxMountWatcher.cpp src/platform/linux/LinuxStopwatch.cpp src/platform/linux/LinuxUncachedFile.cpp src/platform/linux/LinuxVolumeInfoProvider.cpp src/platform/linux/LinuxWorkspace.cpp"
  "src/platform/linux/MountBlocking.cpp src/platform/linux/MountTable.cpp src/platform/linux/PartxPartitionRescanner.cpp src/platform/linux/Paths.cpp src/platform/linux/Plist.cpp src/platform/linux/ProcStat.cpp src/platform/linux/ProcessDiskTool.cpp src/platform/linux/ProcessTable.cpp src/platform/linux/Processes.cpp src/platform/linux/PseudoTerminal.cpp"
  "src/platform/linux/QuitSignals.cpp src/platform/linux/Random.cpp src/platform/linux/RelativeFileOperations.cpp src/platform/linux/RemoveTree.cpp src/platform/linux/ScratchFolder.cpp src/platform/linux/SdBusNotificationCenter.cpp src/platform/linux/SdBusThread.cpp src/platform/linux/Sha256.cpp src/platform/linux/SleepInhibitor.cpp src/platform/linux/StandardStreams.cpp"
  "src/platform/linux/SystemClock.cpp src/platform/linux/SystemIdleConditions.cpp src/platform/linux/SystemInfo.cpp src/platform/linux/SystemVolumeInfo.cpp src/platform/linux/ThreadPriority.cpp src/platform/linux/ToolDiskWriter.cpp src/platform/linux/TrashLocations.cpp src/platform/linux/TrayColors.cpp src/platform/linux/UDisksDiskOpenBroker.cpp"
  "src/platform/linux/UnixSocketProbe.cpp src/platform/linux/VolumeSpace.cpp"
  "src/platform/linux/LinuxDriveSmart.cpp src/platform/linux/UDisksDiskWriter.cpp"
)
set(DRAVIK_UNITY_GROUPS_dravik_screens
  "src/screens/clean/AccessAdviceRefresher.cpp src/screens/clean/CleanCandidates.cpp src/screens/clean/CleanPort.cpp src/screens/clean/CleanPagePresentation.cpp src/screens/clean/CleanRefreshController.cpp src/screens/clean/CleanupGroupPresentation.cpp src/screens/clean/CleanupListBarPresentation.cpp src/screens/clean/CleanupSectionKind.cpp src/screens/clean/CleanupStatusRowPresentation.cpp src/screens/clean/CompletionCardPresentation.cpp"
  "src/screens/clean/PastCleanupsLinkPresentation.cpp src/screens/clean/RecommendationRowPresentation.cpp src/screens/clean/ReviewIntent.cpp src/screens/clean/ScanLimitationsPresentation.cpp src/screens/clean/ScanProgressPresentation.cpp src/screens/clean/ScanSnapshotLimits.cpp src/screens/clean/CleanModelAdapter.cpp src/screens/clean/CleanStatusModelAdapter.cpp src/screens/cleanup/CleanupActivityPresentation.cpp src/screens/cleanup/CleanupCompletionPresentation.cpp"
  "src/screens/cleanup/CleanupDiskMeter.cpp src/screens/cleanup/CleanupReceiptsPresentation.cpp src/screens/cleanup/CleanupSheetFooter.cpp src/screens/cleanup/CleanupSheetStage.cpp src/screens/cleanup/CleanupReceiptsModelAdapter.cpp src/screens/cleanup/CleanupScreensModelAdapter.cpp"
  "src/screens/health/DriveHealthModelAdapter.cpp src/screens/makeroom/MakeRoomGoalMeter.cpp src/screens/makeroom/MakeRoomGoalPicker.cpp src/screens/makeroom/MakeRoomHover.cpp src/screens/makeroom/MakeRoomItemRow.cpp src/screens/makeroom/MakeRoomPlan.cpp src/screens/makeroom/MakeRoomSearchCard.cpp src/screens/makeroom/MakeRoomModelAdapter.cpp"
  "src/screens/partitioning/ConversionCardController.cpp src/screens/partitioning/ConversionCardPresentation.cpp src/screens/partitioning/ConvertSheet.cpp src/screens/partitioning/DiskPanelPresentation.cpp src/screens/partitioning/PartitionCapacityBarLayout.cpp src/screens/partitioning/PartitionCommand.cpp src/screens/partitioning/PartitionPalette.cpp src/screens/partitioning/PartitionRowPresentation.cpp src/screens/partitioning/PartitionSheet.cpp src/screens/partitioning/PartitionSheetPieces.cpp src/screens/partitioning/PartitionSheetSwitch.cpp"
  "src/screens/partitioning/PartitionSheets.cpp src/screens/partitioning/PartitioningPageController.cpp src/screens/partitioning/PartitioningPagePresentation.cpp src/screens/partitioning/SegmentDetailPresentation.cpp src/screens/partitioning/SelectedVolumeModelAdapter.cpp src/screens/partitioning/PartitionSheetModelAdapter.cpp src/screens/settings/ExclusionsPresentation.cpp src/screens/settings/LocalDataClearing.cpp src/screens/settings/LocalDataPanePresentation.cpp src/screens/settings/ScanningPanePresentation.cpp src/screens/settings/SettingsPagePresentation.cpp"
  "src/screens/settings/SettingsModelAdapter.cpp src/screens/settings/UpdateNoticePresentation.cpp src/screens/settings/UpdateRowsPresentation.cpp src/screens/speedtest/SpeedTestPort.cpp src/screens/speedtest/SpeedTestPagePresentation.cpp src/screens/speedtest/SpeedTestModelAdapter.cpp"
  "src/screens/cleanup/CleanupSheetHeader.cpp src/screens/cleanup/CleanupSheetRows.cpp src/screens/cleanup/HistoryDetailPresentation.cpp src/screens/health/DriveHealthPagePresentation.cpp src/screens/makeroom/MakeRoomWorkspace.cpp"
)
set(DRAVIK_UNITY_GROUPS_dravik_screens_views
  "src/screens/views/clean/CleanAccessibility.cpp src/screens/views/clean/CleanView.cpp src/screens/views/clean/CleanupCheckbox.cpp src/screens/views/clean/CleanupStatusRow.cpp"
  "src/screens/views/clean/ScanLimitationsSheet.cpp src/screens/views/clean/TextRunsLabel.cpp src/screens/views/clean/UnscannedLocationsNotice.cpp src/screens/views/cleanup/CleanupDiskMeterView.cpp src/screens/views/cleanup/CleanupSheet.cpp src/screens/views/cleanup/CleanupSheetHeading.cpp"
  "src/screens/views/cleanup/CleanupSheetItemList.cpp src/screens/views/health/DriveHealthReportView.cpp src/screens/views/health/DriveHealthView.cpp src/screens/views/health/HealthHistoryChart.cpp src/screens/views/makeroom/MakeRoomGoalMeter.cpp src/screens/views/makeroom/MakeRoomItemSection.cpp"
  "src/screens/views/makeroom/MakeRoomMotion.cpp src/screens/views/makeroom/MakeRoomPanels.cpp src/screens/views/makeroom/MakeRoomRowList.cpp src/screens/views/makeroom/MakeRoomView.cpp src/screens/views/partitioning/ConversionCard.cpp src/screens/views/partitioning/ConvertSheetView.cpp src/screens/views/partitioning/DiskPanel.cpp src/screens/views/partitioning/PartitionCapacityBar.cpp src/screens/views/partitioning/PartitionRow.cpp src/screens/views/partitioning/PartitionSheetPiecesView.cpp"
  "src/screens/views/partitioning/PartitionSheetView.cpp src/screens/views/partitioning/PartitioningView.cpp src/screens/views/partitioning/PartitioningViewSupport.cpp src/screens/views/partitioning/SegmentDetail.cpp src/screens/views/partitioning/SegmentDetailPieces.cpp src/screens/views/partitioning/SymbolMenuButton.cpp src/screens/views/partitioning/WindowsOfferCard.cpp src/screens/views/settings/GeneralSettingsPane.cpp src/screens/views/settings/SettingsSymbolButton.cpp"
  "src/screens/views/settings/SettingsView.cpp src/screens/views/speedtest/SpeedGauge.cpp src/screens/views/speedtest/SpeedTestButton.cpp src/screens/views/speedtest/SpeedTestCard.cpp src/screens/views/speedtest/SpeedTestColors.cpp src/screens/views/speedtest/SpeedTestDetailText.cpp src/screens/views/speedtest/SpeedTestView.cpp"
  "src/screens/views/clean/CleanupCompletionView.cpp src/screens/views/clean/PastCleanupsLink.cpp"
  "src/screens/views/cleanup/HistoryDetail.cpp src/screens/views/makeroom/MakeRoomGoalPicker.cpp"
  "src/screens/views/clean/CleanupGroup.cpp src/screens/views/makeroom/MakeRoomItemRow.cpp"
  "src/screens/views/clean/CleanupListBar.cpp src/screens/views/settings/UpdateNoticeBanner.cpp"
  "src/screens/views/clean/ScanCategoryProgressRow.cpp src/screens/views/cleanup/CleanupHistoryView.cpp"
  "src/screens/views/cleanup/CleanupSheetFooterView.cpp src/screens/views/settings/UpdateSettingsRows.cpp"
)
set(DRAVIK_UNITY_GROUPS_dravik_settings
  "src/settings/AppVersion.cpp src/settings/AvailableRelease.cpp src/settings/FeedUpdateEngine.cpp src/settings/UpdateChecker.cpp"
)
set(DRAVIK_UNITY_GROUPS_dravik_storage
  "src/storage/CapacityHistoryStore.cpp src/storage/CapacitySample.cpp src/storage/DiskRunway.cpp src/storage/DiskRunwayText.cpp src/storage/FileProbe.cpp src/storage/IdleStoryMapScheduler.cpp src/storage/OverviewPage.cpp"
  "src/storage/OverviewRowPresentation.cpp src/storage/OverviewStorageInventoryRules.cpp src/storage/OverviewStorageKindLabels.cpp src/storage/PathPieces.cpp src/storage/StorageAreaContext.cpp src/storage/StorageAreaRules.cpp src/storage/StorageChangeTagPresentation.cpp src/storage/StorageDomainLabels.cpp src/storage/StorageFolderChange.cpp src/storage/StorageFolderSize.cpp"
  "src/storage/StorageRulesInstallation.cpp src/storage/StorageStoryAnalysis.cpp src/storage/StorageStoryCheckpoint.cpp src/storage/StorageStoryCheckpointFactories.cpp src/storage/StorageStoryComparison.cpp src/storage/StorageStoryDomainSummarizer.cpp src/storage/StorageStoryHeadline.cpp src/storage/StorageStoryStore.cpp src/storage/StoryControlsPresentation.cpp src/storage/StoryPage.cpp"
  "src/storage/StoryPagePresentation.cpp src/storage/StorySinceLabel.cpp src/storage/StoryTimelineChartPresentation.cpp src/storage/StoryTimelineRange.cpp src/storage/StoryTimelineSectionPresentation.cpp src/storage/StoryWording.cpp"
)
set(DRAVIK_UNITY_GROUPS_dravik_storage_views
  "src/storage/views/CleanupReadyBanner.cpp src/storage/views/DiskRunwayCard.cpp src/storage/views/DiskRunwayChart.cpp src/storage/views/DiskRunwayStatus.cpp src/storage/views/HistoryView.cpp src/storage/views/HoverPillText.cpp src/storage/views/OverviewCapacityBar.cpp src/storage/views/OverviewDetailPanel.cpp src/storage/views/OverviewRowBar.cpp src/storage/views/OverviewStorageCard.cpp"
  "src/storage/views/OverviewStorageCategoryRow.cpp src/storage/views/OverviewStorageOwnerRow.cpp src/storage/views/OverviewView.cpp src/storage/views/StaleMapNotice.cpp src/storage/views/StoragePainting.cpp src/storage/views/StorageStoryTimelineChart.cpp src/storage/views/StorageStoryView.cpp"
  "src/storage/views/StoryChangeCard.cpp src/storage/views/StoryChangeRows.cpp src/storage/views/StoryChip.cpp src/storage/views/StoryMapUpdateControl.cpp src/storage/views/StoryStepButton.cpp"
  "src/storage/views/StorageChangeTag.cpp src/storage/views/StorageSummaryBar.cpp"
)
set(DRAVIK_UNITY_GROUPS_dravik_agent_tests
  "tests/agent/AgentAppLinkTest.cpp tests/agent/AgentBridgeModelTest.cpp tests/agent/AgentBridgeTest.cpp tests/agent/AgentCleanupToolsTest.cpp tests/agent/AgentConnectionsTest.cpp tests/agent/AgentLauncherTest.cpp tests/agent/AgentMCPServerTest.cpp tests/agent/AgentMailboxTest.cpp tests/agent/AgentProposalReviewTest.cpp tests/agent/AgentQueriesDiskStatusTest.cpp"
  "tests/agent/AgentQueriesGoldenTest.cpp tests/agent/AgentQueriesLargestItemsTest.cpp tests/agent/AgentRecordsTest.cpp tests/agent/AgentRequestTest.cpp tests/agent/AgentRestoreTest.cpp tests/agent/AgentSavedFilesDecodeTest.cpp tests/agent/AgentSettingsPaneTest.cpp tests/agent/AgentShellTest.cpp"
)
set(DRAVIK_UNITY_GROUPS_dravik_agent_views_tests
  "tests/agent/views/AgentSettingsViewTest.cpp tests/agent/views/ShowMainWindowTest.cpp"
)
set(DRAVIK_UNITY_GROUPS_dravik_app_tests
  "tests/app/AboutWindowTest.cpp tests/app/ApplicationsMoveTest.cpp tests/app/AutostartLoginItemServiceTest.cpp tests/app/CompositionTest.cpp tests/app/CompressPageTest.cpp tests/app/DesktopSessionTest.cpp tests/app/ExecutableTest.cpp tests/app/ExploreEndToEndTest.cpp tests/app/ExploreStorageAreasTest.cpp tests/app/InspectorPresentationTest.cpp"
  "tests/app/InstanceLockTest.cpp tests/app/LaunchModeTest.cpp tests/app/LoginItemTest.cpp tests/app/MainWindowTest.cpp tests/app/MenuPresentationTest.cpp tests/app/MenuWidgetsTest.cpp tests/app/ModelChangeRelayTest.cpp tests/app/ModelCleanupQuittingTest.cpp tests/app/NoticeToastControllerTest.cpp tests/app/OverviewPageRealModelTest.cpp"
  "tests/app/PartitioningPageAppTest.cpp tests/app/ProcessServicesTest.cpp tests/app/QtMainExecutorTest.cpp tests/app/QuitTest.cpp tests/app/RootPresentationTest.cpp tests/app/RootViewTest.cpp tests/app/SidebarTest.cpp tests/app/UpdateNoticeSlotTest.cpp tests/app/WindowPresentationsTest.cpp"
)
set(DRAVIK_UNITY_GROUPS_dravik_cleanup_tests
  "tests/cleanup/CleanupCutOffSettleTest.cpp tests/cleanup/CleanupEndToEndTest.cpp tests/cleanup/CleanupExecutorCheckTest.cpp tests/cleanup/CleanupExecutorTest.cpp tests/cleanup/CleanupPathChecksTest.cpp tests/cleanup/FinderTrashServiceTest.cpp tests/cleanup/OldBuildCopiesCleanupTest.cpp tests/cleanup/PermanentRemovalTest.cpp tests/cleanup/RestoreTest.cpp tests/cleanup/StoresTest.cpp"
  "tests/cleanup/TrashEmptierTest.cpp tests/cleanup/TrashReceiptReconciliationTest.cpp"
)
set(DRAVIK_UNITY_GROUPS_dravik_codec_tests
  "tests/codec/DecmpfsFormatTest.cpp tests/codec/LzfseDecodeTest.cpp tests/codec/LzfseRoundTripTest.cpp tests/codec/LzvnBufferTest.cpp"
)
set(DRAVIK_UNITY_GROUPS_dravik_compression_tests
  "tests/compression/CompressPageActionsTest.cpp tests/compression/CompressPagePresentationTest.cpp tests/compression/CompressionAlgorithmTest.cpp tests/compression/CompressionDiscoveryTest.cpp tests/compression/CompressionLeftoversTest.cpp tests/compression/CompressionMeasuringTest.cpp tests/compression/CompressionModelEstimateTest.cpp tests/compression/CompressionModelRunTest.cpp tests/compression/CompressionRecordsTest.cpp"
  "tests/compression/CompressionRulesTest.cpp tests/compression/CompressionSpaceTest.cpp tests/compression/CompressionWalkTest.cpp tests/compression/CompressionWriterRunTest.cpp tests/compression/EmulatedDecmpfsStoreTest.cpp tests/compression/FolderDateTest.cpp"
)
set(DRAVIK_UNITY_GROUPS_dravik_containers_tests
  "tests/containers/ContainerAnalysisPresentationTest.cpp tests/containers/ContainerCleanupRunTest.cpp tests/containers/ContainerReviewExecutionLiveTest.cpp tests/containers/DiskImagesTest.cpp"
  "tests/containers/EmptySpaceTrimTest.cpp tests/containers/EngineAccessTest.cpp tests/containers/EngineDiscoveryTest.cpp tests/containers/EngineToolsTest.cpp tests/containers/LocalContainerCommandRunnerTest.cpp"
  "tests/containers/RegistryInventoryTest.cpp tests/containers/RegistryReadingTest.cpp"
  "tests/containers/ContainerCleanupPlanTest.cpp tests/containers/ContainerCleanupReviewPresentationTest.cpp tests/containers/LeftoverDisksTest.cpp tests/containers/OrbStackStartStopTest.cpp"
  "tests/containers/RegistryRestoreTest.cpp tests/containers/VirtualMachineRecordsTest.cpp tests/containers/VirtualMachineRowPresentationTest.cpp tests/containers/VirtualMachineStorageModelTest.cpp"
  "tests/containers/ContainerRecordsTest.cpp tests/containers/ContainerReviewExecutionTest.cpp"
  "tests/containers/ContainerStorageModelTest.cpp tests/containers/HelperContainersTest.cpp"
  "tests/containers/ContainerStoragePagePresentationTest.cpp tests/containers/RegistryGarbageCollectionTest.cpp"
  "tests/containers/VirtualMachineServiceTest.cpp tests/containers/VirtualStorageGroupingTest.cpp"
)
set(DRAVIK_UNITY_GROUPS_dravik_containers_views_tests
  "tests/containers/views/ContainerAnalysisLiveTest.cpp tests/containers/views/ContainerAnalysisViewTest.cpp"
)
set(DRAVIK_UNITY_GROUPS_dravik_core_tests
  "tests/core/BuildFolderProjectTest.cpp tests/core/CacheDirectoryTagTest.cpp tests/core/CleanupPlannerTest.cpp tests/core/CleanupRecordsTest.cpp tests/core/DateStylesTest.cpp tests/core/ExclusionRulesTest.cpp tests/core/FileInspectionTest.cpp tests/core/JsonCodingTest.cpp tests/core/JsonStreamTest.cpp tests/core/MaintainModePreferencesTest.cpp"
  "tests/core/ObservableTest.cpp tests/core/PathRulesTest.cpp tests/core/PreferencesStoreTest.cpp tests/core/SafePathPolicyTest.cpp tests/core/ScanAccessAdviceTest.cpp tests/core/ScanLibraryJobsTest.cpp tests/core/ScanPersonalJobsTest.cpp tests/core/ScanRecordsTest.cpp tests/core/SharedFormattersTest.cpp tests/core/SpeedPartsTest.cpp"
  "tests/core/TextLineRulesTest.cpp tests/core/TextRulesTest.cpp"
)
set(DRAVIK_UNITY_GROUPS_dravik_design_tests
  "tests/design/ButtonLookTest.cpp tests/design/ControlsTest.cpp tests/design/DesignTokensTest.cpp tests/design/FileIconCacheTest.cpp tests/design/GalleryTest.cpp tests/design/LayoutMathsTest.cpp tests/design/LinuxWordingTest.cpp tests/design/MarksTest.cpp tests/design/ReviewReasonNoteTest.cpp tests/design/ScrollPageTest.cpp"
  "tests/design/SettingsComponentsTest.cpp tests/design/SheetHostTest.cpp tests/design/StatusPresentationsTest.cpp tests/design/WidgetsTest.cpp"
)
set(DRAVIK_UNITY_GROUPS_dravik_devtools_tests
  "tests/devtools/BuildCopyMoverTest.cpp tests/devtools/BuildCopyRecordsTest.cpp tests/devtools/CandidateSelectionTest.cpp tests/devtools/CargoBuildFolderTest.cpp tests/devtools/CargoBuildLockTest.cpp tests/devtools/CargoRealBuildTest.cpp tests/devtools/FileSystemScannerTest.cpp tests/devtools/HeldFileScanTest.cpp tests/devtools/ProjectSurveyTest.cpp tests/devtools/ProtectedSpaceMeasurerTest.cpp"
  "tests/devtools/ProtectedSpaceRecordsTest.cpp tests/devtools/ScanDeveloperJobsTest.cpp tests/devtools/ToolVersionRulesTest.cpp tests/devtools/TreeSizeTest.cpp"
)
set(DRAVIK_UNITY_GROUPS_dravik_diskmap_tests
  "tests/diskmap/BrowserColumnTest.cpp tests/diskmap/BrowserRowTest.cpp tests/diskmap/BulkDirectoryReaderTest.cpp tests/diskmap/ChangeJournalTest.cpp tests/diskmap/ColumnBrowserTest.cpp tests/diskmap/DiskMapPaletteTest.cpp"
  "tests/diskmap/MapCacheFileTest.cpp tests/diskmap/MapCompositionTest.cpp tests/diskmap/MapSessionBookTest.cpp tests/diskmap/MapSessionHeldFilesTest.cpp tests/diskmap/MapSessionLifecycleTest.cpp"
  "tests/diskmap/MapSessionScanTest.cpp tests/diskmap/MapWorkerTest.cpp tests/diskmap/MultiLinkScanTest.cpp tests/diskmap/ParallelBranchScanTest.cpp tests/diskmap/ScanPlanTest.cpp tests/diskmap/ScanRecordsTest.cpp tests/diskmap/SharedFileLedgerTest.cpp tests/diskmap/SunburstChartTest.cpp"
  "tests/diskmap/VolumeUsageReadersTest.cpp tests/diskmap/WholeDiskScannerTest.cpp"
  "tests/diskmap/DiskMapNodeTest.cpp tests/diskmap/HeldFilePromptTest.cpp tests/diskmap/HomeMappingTest.cpp tests/diskmap/MapCheckpointStoreTest.cpp"
  "tests/diskmap/ExploreLogicTest.cpp tests/diskmap/MapEditTest.cpp tests/diskmap/MapPresentationTest.cpp tests/diskmap/MapReconciliationTest.cpp tests/diskmap/MapReuseTest.cpp tests/diskmap/SunburstLayoutTest.cpp"
)
set(DRAVIK_UNITY_GROUPS_dravik_diskmap_views_tests
  "tests/diskmap/views/ColumnBrowserWidgetTest.cpp tests/diskmap/views/ExploreViewTest.cpp tests/diskmap/views/SunburstChartWidgetTest.cpp"
)
set(DRAVIK_UNITY_GROUPS_dravik_exfatgrow_tests
  "tests/exfatgrow/BlockStoreTest.cpp tests/exfatgrow/ExFATGrowerLoopTest.cpp tests/exfatgrow/ExFATGrowerTest.cpp tests/exfatgrow/ExFATRelocatorTest.cpp tests/exfatgrow/ImageDiskToolTest.cpp tests/exfatgrow/LayoutTest.cpp"
  "tests/exfatgrow/MountBlockerTest.cpp tests/exfatgrow/MoveStartPlanMountedTest.cpp"
)
set(DRAVIK_UNITY_GROUPS_dravik_health_tests
  "tests/health/AtaAttributeTest.cpp tests/health/DriveHealthAlertTest.cpp tests/health/DriveHealthHistoryStoreTest.cpp tests/health/DriveHealthMonitorBusTest.cpp tests/health/DriveHealthMonitorTest.cpp tests/health/DriveHealthReaderTest.cpp tests/health/DriveHealthTest.cpp tests/health/DriveRegistryTest.cpp"
  "tests/health/LinuxDriveSmartTest.cpp tests/health/SpeedTestModelTest.cpp tests/health/SpeedTestRunnerTest.cpp"
)
set(DRAVIK_UNITY_GROUPS_dravik_layout_tests
  "tests/layout/LayoutCheck.cpp tests/layout/LayoutTest.cpp"
)
set(DRAVIK_UNITY_GROUPS_dravik_maintain_tests
  "tests/maintain/MaintainJourneyTest.cpp tests/maintain/MaintainNotificationServiceTest.cpp"
  "tests/maintain/MaintainModePolicyTest.cpp tests/maintain/SessionBusNotificationsTest.cpp"
)
set(DRAVIK_UNITY_GROUPS_dravik_model_tests
  "tests/model/AppUninstallTest.cpp tests/model/CleanupCutOffRecoveryTest.cpp tests/model/CompressionModelStatusTest.cpp tests/model/ContainerDiskChangeReportingTest.cpp tests/model/GracePeriodRemovalE2ETest.cpp tests/model/MaintainAutoE2ETest.cpp"
  "tests/model/MakeRoomDraftTest.cpp tests/model/ModelDriveHealthTest.cpp tests/model/ModelPartitioningTest.cpp tests/model/ScheduledMaintainCleanupTest.cpp tests/model/CompressModelAdapterTest.cpp tests/model/TessikModelActionsTest.cpp tests/model/TessikModelCleanupTest.cpp tests/model/TessikModelFreshnessTest.cpp"
  "tests/model/TessikModelHistoryClearingTest.cpp tests/model/TessikModelPicksTest.cpp tests/model/TessikModelPlansTest.cpp tests/model/TessikModelScanTest.cpp tests/model/TessikModelSelectionTest.cpp"
  "tests/model/StoragePagesModelAdapterTest.cpp tests/model/VolumeChangeTest.cpp tests/model/VolumePathsTest.cpp"
  "tests/model/GracePeriodRemovalTest.cpp tests/model/MakeRoomPolicyTest.cpp"
  "tests/model/MaintainEngineTest.cpp tests/model/ScanSelectionPolicyTest.cpp tests/model/TessikModelReceiptsTest.cpp"
  "tests/model/MaintainSettingsTest.cpp tests/model/TessikModelRecoveryTest.cpp"
)
set(DRAVIK_UNITY_GROUPS_dravik_partitioning_tests
  "tests/partitioning/ConversionCancellationTest.cpp tests/partitioning/ConversionCheckTest.cpp tests/partitioning/ConversionControlTest.cpp tests/partitioning/ConversionCutPointsTest.cpp tests/partitioning/ConversionDriverTest.cpp tests/partitioning/ConversionGaugesTest.cpp tests/partitioning/ConversionImageTest.cpp tests/partitioning/ConversionJobTest.cpp tests/partitioning/ConversionMethodTest.cpp tests/partitioning/ConversionStoreTest.cpp"
  "tests/partitioning/ConversionUndoTest.cpp tests/partitioning/CopyInRoundsTest.cpp tests/partitioning/CopyVerifyTest.cpp tests/partitioning/DiskAuthorizerTest.cpp tests/partitioning/DiskLayoutTest.cpp tests/partitioning/DiskutilLayoutReaderTest.cpp tests/partitioning/DiskutilRunnerTest.cpp tests/partitioning/DiskutilStageTest.cpp tests/partitioning/ExfatTargetTest.cpp"
  "tests/partitioning/HfsProbeTest.cpp tests/partitioning/LinuxDiskVerbsTest.cpp tests/partitioning/LocateMountTest.cpp tests/partitioning/MovedFilesTest.cpp tests/partitioning/PartitionActionTest.cpp tests/partitioning/PartitionFormatTest.cpp tests/partitioning/PartitioningModelDiskutilTest.cpp tests/partitioning/PartitioningModelTest.cpp"
  "tests/partitioning/PartitioningPathsTest.cpp tests/partitioning/RemoveOldTest.cpp tests/partitioning/RepairTableTest.cpp tests/partitioning/RoundFilesTest.cpp tests/partitioning/ShrinkOldTest.cpp tests/partitioning/SleepInhibitorTest.cpp"
  "tests/partitioning/DiskutilPartitionActionsTest.cpp tests/partitioning/LinuxLayoutTest.cpp tests/partitioning/TreeCopierTest.cpp"
)
set(DRAVIK_UNITY_GROUPS_dravik_platform_tests
  "tests/platform/AtomicFileTest.cpp tests/platform/BackgroundStepsTest.cpp tests/platform/BackgroundTaskTest.cpp tests/platform/BlockDeviceWatcherTest.cpp tests/platform/ClockTest.cpp tests/platform/CompressedFileStoreCacheTest.cpp tests/platform/ConversionNotifierTest.cpp tests/platform/CopyEngineTest.cpp tests/platform/DateTest.cpp tests/platform/DirectoryBatchTest.cpp"
  "tests/platform/DirectoryHandleTest.cpp tests/platform/DirectoryTypedNamesTest.cpp tests/platform/DirectoryWalkTest.cpp tests/platform/DirectoryWatchTest.cpp tests/platform/DiskWriteGuardTest.cpp tests/platform/ExclusiveRenameTest.cpp tests/platform/FanotifyChangeJournalTest.cpp tests/platform/FaultFsTest.cpp tests/platform/FileSystemTypeTest.cpp tests/platform/JsonFileUserDefaultsTest.cpp"
  "tests/platform/LinuxDiskToolTest.cpp tests/platform/LinuxDiskVerbsSupportTest.cpp tests/platform/LinuxFileStoreTest.cpp tests/platform/MainThreadAlarmTest.cpp tests/platform/MountTableTest.cpp tests/platform/MountWatcherTest.cpp tests/platform/PartxRescanTest.cpp tests/platform/PathsTest.cpp tests/platform/PendingFolderSetTest.cpp tests/platform/PlistValueTest.cpp"
  "tests/platform/ProcessRunnerTest.cpp tests/platform/ProcessTableTest.cpp tests/platform/RecordedDiskToolTest.cpp tests/platform/RemoveTreeTest.cpp tests/platform/ScanPlatformTest.cpp tests/platform/SerialExecutorTest.cpp tests/platform/Sha256Test.cpp tests/platform/SystemInfoTest.cpp tests/platform/SystemLogTest.cpp tests/platform/ThreadPriorityTest.cpp"
  "tests/platform/TrashServiceTest.cpp tests/platform/TrayColorsTest.cpp tests/platform/UDisksDiskWriterTest.cpp tests/platform/WorkerPoolTest.cpp tests/platform/WorkspaceTest.cpp"
)
set(DRAVIK_UNITY_GROUPS_dravik_screens_tests
  "tests/screens/CleanActionsTest.cpp tests/screens/CleanCandidatesTest.cpp tests/screens/CleanPagePresentationTest.cpp tests/screens/CleanScanStatusPresentationTest.cpp tests/screens/CleanScanStatusViewTest.cpp tests/screens/CleanViewTest.cpp tests/screens/CleanupGroupPresentationTest.cpp tests/screens/CleanupListBarPresentationTest.cpp tests/screens/CleanupMainRoadTest.cpp"
  "tests/screens/CleanupPresentationsTest.cpp tests/screens/CleanupReceiptsPresentationTest.cpp tests/screens/CleanupReceiptsViewTest.cpp tests/screens/ConversionCardTest.cpp"
  "tests/screens/ConversionCardViewTest.cpp tests/screens/ConvertSheetTest.cpp tests/screens/DiskPanelTest.cpp tests/screens/DriveHealthPagePresentationTest.cpp tests/screens/DriveHealthViewTest.cpp tests/screens/MakeRoomPortTest.cpp tests/screens/PartitionCapacityBarTest.cpp"
  "tests/screens/PartitionRowTest.cpp tests/screens/PartitionSheetLoopTest.cpp tests/screens/PartitionSheetSwitchTest.cpp tests/screens/PartitionSheetValueTest.cpp tests/screens/PartitionSheetViewTest.cpp tests/screens/PartitionSheetsTest.cpp tests/screens/PartitioningConversionTest.cpp tests/screens/PartitioningPageDisksTest.cpp tests/screens/PartitioningPageTest.cpp tests/screens/PartitioningWholeDiskTest.cpp"
  "tests/screens/ReceiptDetailPresentationTest.cpp tests/screens/ReceiptRestoreTest.cpp tests/screens/ReviewIntentTest.cpp tests/screens/SegmentDetailTest.cpp tests/screens/SettingsPageViewTest.cpp tests/screens/SettingsPanesPresentationTest.cpp tests/screens/SettingsPanesViewTest.cpp"
  "tests/screens/SpeedTestRealModelTest.cpp tests/screens/SpeedTestViewTest.cpp"
  "tests/screens/CleanupDiskMeterTest.cpp tests/screens/CleanupSheetFooterTest.cpp tests/screens/CleanupSheetFooterViewTest.cpp"
  "tests/screens/CleanupSheetHeaderTest.cpp tests/screens/CleanupSheetRowsTest.cpp tests/screens/CleanupSheetStageTest.cpp tests/screens/CleanupSheetViewTest.cpp tests/screens/MakeRoomViewRulesTest.cpp tests/screens/SettingsPagePresentationTest.cpp"
  "tests/screens/MakeRoomViewTest.cpp tests/screens/SpeedTestPagePresentationTest.cpp"
)
set(DRAVIK_UNITY_GROUPS_dravik_settings_tests
  "tests/settings/FeedUpdateEngineTest.cpp tests/settings/UpdateCheckerTest.cpp"
)
set(DRAVIK_UNITY_GROUPS_dravik_storage_tests
  "tests/storage/CapacityHistoryStoreTest.cpp tests/storage/CheckpointFactoriesTest.cpp tests/storage/DiskRunwayTextTest.cpp tests/storage/DiskRunwayViewTest.cpp tests/storage/DomainSummarizerTest.cpp tests/storage/FolderArchiveTest.cpp tests/storage/IdleStoryConditionsTest.cpp tests/storage/IdleStoryMapSchedulerTest.cpp"
  "tests/storage/OverviewInventoryTest.cpp tests/storage/OverviewPageReactionsTest.cpp tests/storage/OverviewPageViewTest.cpp tests/storage/OverviewRowsTest.cpp tests/storage/OwnerNameTest.cpp tests/storage/StorageAreaRulesTest.cpp tests/storage/StorageAreaSessionTest.cpp tests/storage/StorageStoryAnalysisTest.cpp"
  "tests/storage/StorageStoryCheckpointTest.cpp tests/storage/StorageStoryComparisonTest.cpp tests/storage/StorageStoryHeadlineTest.cpp tests/storage/StoryControlsTest.cpp tests/storage/StoryPageTest.cpp tests/storage/StoryStoreTest.cpp tests/storage/StoryStoreWholeDiskTest.cpp"
  "tests/storage/ChangeTagTest.cpp tests/storage/OverviewPageTest.cpp"
  "tests/storage/OwnerRowTest.cpp tests/storage/StoryPageViewTest.cpp"
)
