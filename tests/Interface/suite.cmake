# The dialogs' tests share the drivers' test helpers.
target_sources(test_Interface PRIVATE "${CMAKE_CURRENT_SOURCE_DIR}/InterfaceCore/InterfaceTestSupport.cpp")
