# The import tests fake the progress dialog, a QObject with signals.
find_package(Qt5 COMPONENTS Core REQUIRED)
set_target_properties(test_Workspace PROPERTIES AUTOMOC ON)
target_link_libraries(test_Workspace PRIVATE VeskWorkspaceTestSupport)

# Item models over the document are checked with Qt's model tester.
find_package(Qt5 5.15 REQUIRED COMPONENTS Test)
target_link_libraries(test_Workspace PRIVATE Qt5::Test)
