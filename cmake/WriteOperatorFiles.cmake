# Writes the operator's "config" and "channel_id.txt" into OUT_DIR (cmake -P, or included at configure).
#   API_HOST  PRODUCT_CODE  APP_NAME  CHANNEL  OUT_DIR
# Unset values take the demo service's (scripts/demo), with the demo listening on 127.0.0.1:8700.
if(NOT API_HOST)
    set(API_HOST "http://127.0.0.1:8700")
endif()
if(NOT PRODUCT_CODE)
    set(PRODUCT_CODE "e17a9b20d6f3c85a0e4d92b7f1c6a308")
endif()
if(NOT APP_NAME)
    set(APP_NAME "墨舞游戏盒子")
endif()
if(NOT CHANNEL)
    set(CHANNEL "demo")
endif()
if(NOT OUT_DIR)
    message(FATAL_ERROR "OUT_DIR is not set")
endif()
string(REGEX REPLACE "/+$" "" API_HOST "${API_HOST}")

# A JSON string literal of text (quotes and backslashes escaped; line breaks and tabs refused).
function(json_quoted out text)
    if(text MATCHES "[\n\r\t]")
        message(FATAL_ERROR "a control character in \"${text}\"")
    endif()
    string(REPLACE "\\" "\\\\" text "${text}")
    string(REPLACE "\"" "\\\"" text "${text}")
    set(${out} "\"${text}\"" PARENT_SCOPE)
endfunction()

json_quoted(host "${API_HOST}")
json_quoted(code "${PRODUCT_CODE}")
json_quoted(name "${APP_NAME}")
json_quoted(license "${API_HOST}/agreement/show/type/3/productCode/${PRODUCT_CODE}")
file(MAKE_DIRECTORY "${OUT_DIR}")
file(WRITE "${OUT_DIR}/config" "{
    \"apiHost\": ${host},
    \"productCode\": ${code},
    \"appName\": ${name},
    \"website\": ${host},
    \"lang\": \"zh\",
    \"openId\": \"gameLaucher\",
    \"oversea\": \"0\",
    \"theme\": \"\",
    \"single\": \"1\",
    \"useHidiffz\": \"1\",
    \"license\": ${license},
    \"gameProcess\": []
}
")
file(WRITE "${OUT_DIR}/channel_id.txt" "${CHANNEL}")
