# The commands' tests build projects with the workspace tests' fixtures.
target_sources(test_Commands PRIVATE "${CMAKE_CURRENT_LIST_DIR}/../Workspace/WorkspaceTestSupport.cpp")
