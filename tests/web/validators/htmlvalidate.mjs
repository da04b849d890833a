// html-validate's rules for the built page (test_validators.mjs): its recommended set,
// every rule of it. Left out: nothing.
export default {
  root: true,
  extends: ['html-validate:recommended'],
};
