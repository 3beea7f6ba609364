// The two static tabs: the home feed with its picture, and the legal hub.

import feedPictureUrl from '../../public/home_feed.jpg?url';

function feedPictureSrc() {
  try {
    return new URL(feedPictureUrl, import.meta.url).href;
  } catch {
    return feedPictureUrl;
  }
}

export function buildHomeFeed() {
  return '<section class="homeFeedWrap" aria-label="홈 피드"><article class="homeFeedCard">'
    + '<div class="homeFeedHead">'
    + '<div class="homeFeedUser"><div class="homeAvatar">H</div>'
    + '<div><div class="homeFeedName" role="heading" aria-level="2">Hearthlog</div><div class="homeFeedMeta">오늘의 홈 피드</div></div></div>'
    + '<button type="button" class="homeGhostBtn" aria-label="피드 옵션">•••</button>'
    + '</div>'
    + `<div class="homePhotoFrame"><img class="homeFeedImage" src="${feedPictureSrc()}" alt="메인 피드 이미지"></div>`
    + '<div class="homeFeedBody">'
    + '<div class="homeFeedStat">좋아요 1</div>'
    + '<div class="homeFeedCaption"><b>hearthlog</b> 봄이왔으면.</div>'
    + '<div class="homeFeedSub">선생님들을 위한 지능형 악성민원방어 시스템 Hearthlog .</div>'
    + '</div>'
    + '</article></section>';
}

const LEGAL_CARDS = [
  ['①', '하스로그 기록 그대로', '쌓아둔 사건 흐름과 증빙 데이터를 상담 전 단계에서 더 빠르게 정리할 수 있게 준비 중입니다.'],
  ['②', '무료 상담 연결', '필요한 내용을 한 번에 전달해, 변호사와의 첫 상담까지 자연스럽게 이어지는 경험을 목표로 하고 있습니다.'],
  ['③', '한 화면에서 바로 준비', '사건 정리, 출력, 상담 준비 흐름이 끊기지 않도록 하스로그 안에서 이어지게 구성할 예정입니다.'],
];

export function buildLegalHub() {
  const cards = LEGAL_CARDS.map(([icon, title, desc]) => '<article class="legalInfoCard">'
    + `<div class="legalInfoIcon" aria-hidden="true">${icon}</div>`
    + `<div class="legalInfoText"><div class="legalInfoTitle">${title}</div><div class="legalInfoDesc">${desc}</div></div>`
    + '</article>').join('');
  return '<section class="legalHub" aria-label="원스톱 법률 자문 안내">'
    + '<article class="legalHeroCard">'
    + '<div class="legalHeroTop"><span class="legalHeroBadge">4월 오픈 예정</span><span class="legalHeroMini">Hearthlog × 무료 법률 상담</span></div>'
    + '<div class="legalHeroBody">'
    + '<div class="legalHeroEyebrow">원스톱 법률 자문</div>'
    + '<h1 class="legalHeroTitle">이제 곧 하스로그의 데이터로 한번에 변호사와의 무료 상담이 가능해질 예정입니다.</h1>'
    + '<p class="legalHeroLead">4월에 만나요!</p>'
    + '<p class="legalHeroNote">본 계획은 협상여부에 따라 변동될 수 있음</p>'
    + '</div></article>'
    + `<section class="legalInfoGrid">${cards}</section>`
    + '</section>';
}
