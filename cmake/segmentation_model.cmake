# The person segmentation model: the install script fetches the TensorFlow Lite file into
# .cache/models; the build converts it to ONNX once (the converter also keeps its result in the
# user's cache, keyed by the model and the converter) and the native layer reads it at run time.
set(KOVANE_MODEL_SOURCE ${PROJECT_SOURCE_DIR}/.cache/models/selfie_segmentation.tflite)
set(KOVANE_MODEL_DIR ${CMAKE_BINARY_DIR}/share/kovane-capture)
set(KOVANE_MODEL ${KOVANE_MODEL_DIR}/selfie_segmentation.onnx)
set(KOVANE_MODEL_TOOLS ${PROJECT_SOURCE_DIR}/tools/segmentation-model)
find_program(KOVANE_SYSTEM_PYTHON python3 PATHS /usr/bin NO_DEFAULT_PATH)
if(NOT KOVANE_SYSTEM_PYTHON)
  find_program(KOVANE_SYSTEM_PYTHON python3)
endif()

if(EXISTS ${KOVANE_MODEL_SOURCE} AND KOVANE_SYSTEM_PYTHON)
  if(DEFINED ENV{XDG_CACHE_HOME})
    set(KOVANE_MODEL_CACHE $ENV{XDG_CACHE_HOME}/kovane-capture-build)
  else()
    set(KOVANE_MODEL_CACHE $ENV{HOME}/.cache/kovane-capture-build)
  endif()
  add_custom_command(
    OUTPUT ${KOVANE_MODEL}
    COMMAND ${KOVANE_SYSTEM_PYTHON} ${KOVANE_MODEL_TOOLS}/convert.py ${KOVANE_MODEL_SOURCE} ${KOVANE_MODEL}
            --cache ${KOVANE_MODEL_CACHE}
    DEPENDS ${KOVANE_MODEL_SOURCE} ${KOVANE_MODEL_TOOLS}/convert.py ${KOVANE_MODEL_TOOLS}/tflite_reader.py
    COMMENT "Converting the person segmentation model"
    VERBATIM)
  add_custom_target(segmentation_model ALL DEPENDS ${KOVANE_MODEL})
  set(KOVANE_HAVE_MODEL ON)
  install(FILES ${KOVANE_MODEL} DESTINATION share/kovane-capture)
else()
  message(WARNING "The person segmentation model is missing (run scripts/install-deps.sh): "
                  "the camera's background blur will answer that it is not available.")
  set(KOVANE_HAVE_MODEL OFF)
endif()
