// What the page tells the user about loading and saving the stored state.

// `partial`: the state loaded, but a member of the wrong kind was left out.
export function recoveryNoticeText(key, partial = false) {
  const what = partial ? '저장된 데이터 일부를 읽지 못했어요.' : '저장된 데이터를 읽지 못했어요.';
  return key
    ? `${what} 원본은 복구용 저장소(${key})에 따로 보관했어요.`
    : `${what} 원본을 따로 보관하지 못해 저장을 멈췄어요.`;
}

// A state that the older local storage held beside a different one in the page store.
export function setAsideNoticeText(key) {
  return `예전 저장소에 남아 있던 다른 데이터를 복구용 저장소(${key})에 따로 보관했어요.`;
}

// The store held the state both as one text and in entries, and they differ.
export function bothLayoutsNoticeText(key) {
  return `저장소에 서로 다른 두 벌의 데이터가 있어 더 최근 것을 불러왔어요. 다른 한 벌은 복구용 저장소(${key})에 따로 보관했어요.`;
}

// Entries that the layout names but the store does not hold.
export function missingEntriesNoticeText(count) {
  return `저장된 데이터 일부(${count}건)를 찾지 못했어요. 나머지는 그대로 불러왔어요.`;
}

export const STORE_FULL_NOTICE = '저장 공간이 가득 차서 저장하지 못했어요. 아무것도 바뀌지 않았어요. '
  + '디스크 공간을 비우거나 백업 파일을 저장해 두면 데이터를 지킬 수 있어요.';
export const STORE_TOO_LARGE_NOTICE = '저장할 데이터가 저장소가 받을 수 있는 크기보다 커서 저장하지 못했어요. '
  + '아무것도 바뀌지 않았어요.';
export const STORE_WRITE_FAILED_NOTICE = '저장하지 못했어요. 아무것도 바뀌지 않았어요. 자세한 내용은 로그에 있어요.';
export const STORE_UNREADABLE_NOTICE = '저장된 데이터가 있지만 읽지 못했어요. 그 위에는 아무것도 저장하지 않을게요. '
  + '데이터 폴더를 지우거나 옮기지 말고 프로그램을 다시 시작해 보세요. '
  + '다시 시작해도 읽지 못할 때만 백업 파일로 복구하세요.';

// The notice for a save that did not reach the store.
export function saveFailureNotice(failure) {
  if (failure?.kind === 'unreadable') return STORE_UNREADABLE_NOTICE;
  if (failure && failure.unchanged === false) {
    return failure.kind === 'full' || failure.full ? STORE_FULL_UNKNOWN_NOTICE : STORE_WRITE_UNKNOWN_NOTICE;
  }
  if (failure?.kind === 'full' || failure?.full) return STORE_FULL_NOTICE;
  if (failure?.kind === 'too-large') return STORE_TOO_LARGE_NOTICE;
  return STORE_WRITE_FAILED_NOTICE;
}

// A save whose outcome could not be read back: the store may hold what it held
// before or the save's whole result.
export const STORE_FULL_UNKNOWN_NOTICE = '저장 공간이 가득 차서 저장하지 못했어요. 저장된 데이터가 그대로인지 확인하지 못했어요. '
  + '디스크 공간을 비운 뒤 프로그램을 다시 시작하면 무엇을 불러왔는지 알려 드릴게요. 그 전에 다른 디스크에 백업 파일을 저장해 두세요.';
const STORE_WRITE_UNKNOWN_NOTICE = '저장하지 못했어요. 저장된 데이터가 그대로인지 확인하지 못했어요. '
  + '프로그램을 다시 시작하면 무엇을 불러왔는지 알려 드릴게요. 그 전에 백업 파일을 저장해 두세요. 자세한 내용은 로그에 있어요.';

// A save that did not finish left entries behind; the last whole state loaded.
export function unfinishedSaveNoticeText(records, cases) {
  return `지난번 저장이 끝나지 않았어요. 끝까지 저장된 마지막 데이터(기록 ${records}건, 사건 ${cases}건)를 불러왔어요.`;
}

// Entries that no layout names, loaded after the rest.
export function unnamedEntriesNoticeText(count) {
  return `목록에 없던 저장 데이터 ${count}건을 찾아 함께 불러왔어요.`;
}

// Copies of an entry (the same record id or case twice) that were left out.
export function duplicateEntriesNoticeText(key) {
  return `같은 기록이 저장소에 두 번 있어 한 번만 불러왔어요. 다른 한 벌은 복구용 저장소(${key})에 따로 보관했어요.`;
}

// Records whose seal information had to be made anew on loading.
export function rebuiltEntriesNoticeText(count, key) {
  return `저장된 기록 ${count}건의 봉인 정보를 읽지 못해 새로 만들었어요. 원본은 복구용 저장소(${key})에 따로 보관했어요.`;
}

// A layout named one entry twice: it loaded once.
export function twiceNamedNoticeText(count) {
  return `저장 목록에 같은 기록이 두 번 적혀 있어 한 번만 불러왔어요(${count}건).`;
}

// No layout could be trusted (one was damaged or missing, or none was there):
// the newest copy of every record and case loaded, and nothing is removed
// until a save has committed over them.
export function unsureLoadNoticeText(records, cases, hadLayout) {
  const why = hadLayout ? '저장 목록 하나가 손상됐거나 없어서' : '저장소에 저장 목록이 없어서';
  const after = hadLayout ? '' : ' 열려 있던 탭과 사건은 처음 상태로 돌아갔어요.';
  return `${why} 저장소에 남아 있는 가장 최근 데이터(기록 ${records}건, 사건 ${cases}건)를 모두 불러왔어요. `
    + `다음에 저장할 때까지 저장소에서 아무것도 지우지 않아요.${after}`;
}

// A wipe whose layout committed while some of its entries are still stored.
export const WIPE_UNFINISHED_NOTICE = '전체 삭제가 아직 끝나지 않았어요. 지운 데이터는 다시 불러오지 않고, '
  + '다음에 저장하거나 프로그램을 다시 시작할 때 마저 지울게요.';
