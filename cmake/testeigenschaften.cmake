# Whether the properties a test program gives its cases reach each case as written.
# gtest_discover_tests hands every element of its PROPERTIES list on as a value of its own, so a
# list inside one value (two ENVIRONMENT entries) shifted every property after it without a
# word: the JMAP cases ran beside all others although their program asks for RUN_SERIAL.
#   cmake -DCTEST=<ctest> -DBAU=<build folder> -DQUELLE=<source folder> -P testeigenschaften.cmake
# Looks at the cases of a program that adds a property and of one that adds none.

function(eigenschaft json i name ergebnis)
  set(wert "")
  string(JSON n ERROR_VARIABLE fehler LENGTH "${json}" tests ${i} properties)
  math(EXPR letzte "${n} - 1")
  foreach(j RANGE ${letzte})
    string(JSON p GET "${json}" tests ${i} properties ${j} name)
    if(p STREQUAL name)
      string(JSON wert GET "${json}" tests ${i} properties ${j} value)
    endif()
  endforeach()
  set(${ergebnis} "${wert}" PARENT_SCOPE)
endfunction()

function(pruefen suite seriell)
  execute_process(COMMAND ${CTEST} --test-dir ${BAU} --show-only=json-v1 -R "^${suite}\\."
                  OUTPUT_VARIABLE json RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "ctest --show-only endete mit ${rc}")
  endif()
  string(JSON faelle LENGTH "${json}" tests)
  if(faelle EQUAL 0)
    message(FATAL_ERROR "Keine Fälle von ${suite}: ist ihr Programm gebaut?")
  endif()
  math(EXPR letzter "${faelle} - 1")
  foreach(i RANGE ${letzter})
    string(JSON name GET "${json}" tests ${i} name)
    eigenschaft("${json}" ${i} ENVIRONMENT umgebung)
    string(JSON eintraege ERROR_VARIABLE fehler LENGTH "${umgebung}")
    set(erster "")
    if(eintraege EQUAL 1)
      string(JSON erster GET "${umgebung}" 0)
    endif()
    if(NOT erster STREQUAL "KELVO_SOURCE_DIR=${QUELLE}")
      message(SEND_ERROR "${name}: ENVIRONMENT ist ${umgebung}")
    endif()
    eigenschaft("${json}" ${i} RUN_SERIAL serie)
    if(seriell AND NOT serie)
      message(SEND_ERROR "${name}: RUN_SERIAL fehlt")
    elseif(NOT seriell AND serie)
      message(SEND_ERROR "${name}: RUN_SERIAL ohne Grund")
    endif()
  endforeach()
endfunction()

pruefen(JmapKennung TRUE)
pruefen(Versandumschlag FALSE)
