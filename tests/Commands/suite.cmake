# The commands' tests build projects with the workspace tests' fixtures.
target_link_libraries(test_Commands PRIVATE VeskWorkspaceTestSupport)
