# The camera key tests read the embedded default settings and their ranges.
target_link_libraries(test_Rendering PRIVATE InterfaceSettings)
