# Copies SOURCE to TARGET unless TARGET exists: the catalogue beside the program belongs to the user once it
# is there, and a rebuild must not take back the names added to it.
if(NOT EXISTS "${TARGET}")
  file(COPY_FILE "${SOURCE}" "${TARGET}")
endif()
