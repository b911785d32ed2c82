# Grids and the lookup combo box (the combo box against a real data server).
find_package(nlohmann_json REQUIRED)
sv_test(test_frames_widgets QT LABELS frames
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/widgets/main.cpp
    ${CMAKE_CURRENT_LIST_DIR}/widgets/TestGridCol.cpp
    ${CMAKE_CURRENT_LIST_DIR}/widgets/TestCustomGrid.cpp
    ${CMAKE_CURRENT_LIST_DIR}/widgets/TestSQLGrid.cpp
    ${CMAKE_CURRENT_LIST_DIR}/widgets/TestLookUpComboBox.cpp
    ${CMAKE_CURRENT_LIST_DIR}/widgets/TestGridDE.cpp
    ${CMAKE_CURRENT_LIST_DIR}/widgets/TestStringGrid.cpp
    ${CMAKE_CURRENT_LIST_DIR}/widgets/TestLookUpCall.cpp
  LIBS sv_frames sv_dataserver sv_testsupport Qt6::Widgets Qt6::Test nlohmann_json::nlohmann_json
  TIMEOUT 300
  PROGRAMS sarvolentis-dataserver)
