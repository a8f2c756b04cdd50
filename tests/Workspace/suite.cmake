# The import tests fake the progress dialog, a QObject with signals.
find_package(Qt5 COMPONENTS Core REQUIRED)
set_target_properties(test_Workspace PROPERTIES AUTOMOC ON)
target_link_libraries(test_Workspace PRIVATE VeskWorkspaceTestSupport)
