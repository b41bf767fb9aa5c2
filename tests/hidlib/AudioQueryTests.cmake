# The driver, ASIO and DirectSound queries against the simulated PC's system
# side. The library's self-contained helpers are compiled in as well, so that
# they can be tested by name.
vxm_add_test(audio_query_tests
  SOURCES AudioQueryFixture.cpp WindowsClassTest.cpp PairedInterfaceKeyTest.cpp ProductVersionTest.cpp
          DriverVersionTest.cpp AsioQueryTest.cpp DirectSoundQueryTest.cpp MachineDescriptionTest.cpp
          StandinMachineCallsTest.cpp RegistryTextTest.cpp
          ${PROJECT_SOURCE_DIR}/hidlib/src/WindowsVersion.cpp
          ${PROJECT_SOURCE_DIR}/hidlib/src/DeviceRegistry.cpp
          ${PROJECT_SOURCE_DIR}/hidlib/src/ProductVersion.cpp
  LIBS hidbridge win32)
target_include_directories(audio_query_tests PRIVATE ${PROJECT_SOURCE_DIR}/hidlib/src)
target_compile_definitions(audio_query_tests PRIVATE TEST_VENDOR_A=${VXM_VENDOR_A} TEST_VENDOR_B=${VXM_VENDOR_B})
