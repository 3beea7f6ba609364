// The page's form drafts as they start: a record (the composer's and the
// amend form's), a case to create, a step of the step log. Drafts are never
// stored.

import { nowIso, toLocalInput } from './util.js';
import { OTHER_CHOICE } from './vocab.js';
import { formStart } from './recordfields.js';
import { DEFAULT_MAX_RESULTS, OTHER_NAME_CHOICE } from './cases.js';

export function newRecordDraft() {
  return {
    intake: '상담',
    actorTypeText: '학생',
    actorType: '학생',
    actorNameChoice: OTHER_CHOICE,
    actorNameOther: '',
    relTypeText: '학부모',
    relType: '학부모',
    relNameChoice: OTHER_CHOICE,
    relNameOther: '',
    related: [],
    placeText: formStart('place'),
    place: formStart('place'),
    placeOther: '',
    storeTypeText: formStart('storeType'),
    storeType: formStart('storeType'),
    storeOther: '',
    lvText: formStart('lv'),
    lv: formStart('lv'),
    ts: toLocalInput(nowIso()),
    summary: '',
    signerLabel: '전자서명',
    sealReason: '',
  };
}

export function newCaseDraft() {
  return {
    title: '',
    query: '',
    timeFrom: '',
    timeTo: '',
    maxResults: DEFAULT_MAX_RESULTS,
    onlyMainActor: false,
    actors: [],
    sensFilterText: 'any',
    sensFilter: 'any',
    statusText: '진행중',
    status: '진행중',
    addTypeText: '학생',
    addType: '학생',
    addNameChoice: OTHER_NAME_CHOICE,
    addNameOther: '',
  };
}

// The step time is set when the case area is installed.
export function newStepDraft() {
  return { ts: '', name: '', note: '' };
}

// Refills a draft in place: whoever holds it sees the new values.
export function replaceMembers(target, source) {
  for (const k of Object.keys(target)) delete target[k];
  Object.assign(target, source);
  return target;
}
