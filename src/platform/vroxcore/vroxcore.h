/* The maker's native SDK library: account, user centre, dictionaries, device
 * facts and analytics behind a plain C ABI.
 *
 * Conventions of every entry point:
 * - strings passed in are NUL-terminated UTF-8 and are read only during the call;
 * - a string result is NUL-terminated UTF-8 allocated with malloc(); the caller
 *   owns it and releases it with free(). A string result may be NULL;
 * - "bool" results are ints, 1 meaning true;
 * - handles (dictionaries, key iterators, key pointers) are opaque; a stale or
 *   foreign handle is refused (NULL / 0 result), never dereferenced;
 * - the registered callbacks are called on the library's own background thread,
 *   one at a time, in the order the library schedules them.
 *
 * This build is configured from the file "vroxcore.json" in the root folder
 * handed to VroxSetup, and records every analytics commit as one JSON line in
 * "vroxcore_analytics.jsonl" of the persistent data folder. */
#ifndef VROXCORE_VROXCORE_H
#define VROXCORE_VROXCORE_H

#define VROX_API __attribute__((visibility("default")))

#ifdef __cplusplus
extern "C" {
#endif

typedef void (*VroxLoginFinishedFn)(int errorCode, const char* error);
typedef void (*VroxLoginCancelFn)(void);
typedef void (*VroxLogoutFinishedFn)(int from);
typedef void (*VroxBindingFinishedFn)(const char* result, int code);
typedef void (*VroxInitFinishedFn)(int code);
typedef void (*VroxCommentFinishedFn)(int code);
typedef void (*VroxShareFinishedFn)(int code);

typedef void* VroxDictionary;
typedef void* VroxKeyIterator;

/* Set-up of this build: reads <rootFolder>/vroxcore.json (a missing file gives
 * the defaults) and names the folder analytics lines are written to. Either
 * argument may be NULL to keep the current value. Callable at any time; it
 * resets the account and analytics state to what the file says. */
VROX_API void VroxSetup(const char* rootFolder, const char* persistentDataFolder);

/* Account */
VROX_API void CAccountInit(void);
VROX_API void CAccountSetCallback(VroxLoginFinishedFn loginFinished, VroxLoginCancelFn loginCancel,
                                  VroxLogoutFinishedFn logoutFinished, VroxBindingFinishedFn bindingFinished,
                                  VroxInitFinishedFn initFinished, VroxCommentFinishedFn commentFinished,
                                  VroxShareFinishedFn shareFinished);
VROX_API void CAccountPrepare(void);
VROX_API void CAccountClean(void);
VROX_API int CAccountIsDefault(void);
VROX_API int CAccountHasUserCenter(void);
VROX_API int CAccountHasServiceCenter(void);
VROX_API int CAccountHasExitWindow(void);
VROX_API void CAccountGotoUserCenter(void);
VROX_API void CAccountGotoServiceCenter(void);
VROX_API char* CAccountGetName(void);
VROX_API char* CAccountGetId(void);
VROX_API char* CAccountGetSessionId(void);
VROX_API char* CAccountGetGender(void);
VROX_API char* CAccountGetLocale(void);
VROX_API char* CAccountGetEmail(void);
VROX_API char* CAccountGetProfileImage(void);
VROX_API char* CAccountGetChannelId(void);
VROX_API char* CAccountGetChannelName(void);
VROX_API char* CAccountGetAppId(void);
VROX_API char* CAccountGetAppKey(void);
VROX_API void CAccountLogin(void);
VROX_API void CAccountLogout(void);
VROX_API void CAccountSwtichAccount(void);
VROX_API void CAccountGotoBBS(void);
VROX_API void CAccountGotoComment(void);
VROX_API void CAccountGotoEnterAPPCetner(void);
VROX_API void CAccountShowDealView(void);
VROX_API void CAccountBindingAccount(void);
VROX_API void CAccountUseSDKExitWindow(void);
VROX_API void CAccountShowToolbar(int visible);
VROX_API void CAccountShowToolbarWithPlace(int visible, int place);
VROX_API char* CAccountGetOtherInfo(const char* key);
VROX_API void CAccountSetOtherInfo(const char* key, const char* value);
VROX_API void CAccountCallFuntionBegin(void);
VROX_API void CAccountAddFunctionParam(const char* key, const char* value);
VROX_API void CAccountCallFunction(const char* functionName);
VROX_API void CAccountCallFunctionEnd(void);
VROX_API void CAccountSetSyncParam(const char* key, const char* value);
VROX_API char* CAccountGetSyncParam(const char* key);
/* A new dictionary the caller releases with CDictionaryRelease. */
VROX_API VroxDictionary CAccountGetAllSyncParam(void);
VROX_API void CAccountCleanSyncParam(void);

/* Dictionaries: ordered (key, value) lists; adding a key again adds a second
 * pair, and iteration yields both. */
VROX_API VroxDictionary CDictionaryMake(void);
VROX_API VroxDictionary CDictionaryAdd(VroxDictionary dictionary, const char* key, const char* value);
/* A key iterator over a snapshot of the keys; release it with CDictionaryReleaseIterator. */
VROX_API VroxKeyIterator CDictionayAllKeys(VroxDictionary dictionary);
VROX_API int CDictionayHasNext(VroxDictionary dictionary, VroxKeyIterator iterator);
/* The next key as an opaque pointer, valid until its iterator is released. */
VROX_API void* CDictionayNextKey(VroxDictionary dictionary, VroxKeyIterator iterator);
VROX_API char* CDictionayNextStringValue(VroxDictionary dictionary, VroxKeyIterator iterator, void* key);
/* The value as an opaque pointer (Safe2String turns it into text). */
VROX_API void* CDictionayNextValue(VroxDictionary dictionary, VroxKeyIterator iterator, void* key);
/* The text of a key or value pointer; NULL for a NULL or unknown pointer. */
VROX_API char* Safe2String(void* pointer);
VROX_API void CDictionaryRelease(VroxDictionary dictionary);
VROX_API void CDictionaryReleaseIterator(VroxDictionary dictionary, VroxKeyIterator iterator);

/* Device */
VROX_API int CDeviceHasNotchInScreen(void);
VROX_API int CDeviceGetNotchWidth(void);
VROX_API int CDeviceGetNotchHeight(void);
VROX_API char* CDeviceGetAppVersion(void);
VROX_API char* CDeviceGetAppBuild(void);
VROX_API char* CDeviceGetObbPath(void);
VROX_API char* CDeviceGetAndroidId(void);

/* Analytics */
VROX_API char* CGameAnalysisPrepare(void);
VROX_API char* CGameAnalysisGetOtherInfo(const char* key);
VROX_API void CGameAnalysisSetOtherInfo(const char* key, const char* value);
VROX_API void CGameAnalysisCommit(void);

/* Diagnostics: how many times an entry point of this library was called since
 * it was loaded (0 for an unknown name). */
VROX_API int VroxCallCount(const char* entryPoint);
/* Dictionaries and key iterators not yet released. */
VROX_API int VroxLiveHandleCount(void);
/* Blocks until every callback scheduled so far has been delivered, or until
 * timeoutMs passes; 1 when the queue drained. Scheduled delays are honoured. */
VROX_API int VroxWaitIdle(int timeoutMs);

#ifdef __cplusplus
}
#endif

#endif /* VROXCORE_VROXCORE_H */
